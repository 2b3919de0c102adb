// What the UEFI platform files share: the firmware's tables and the shell,
// and the conversions between the tool's UTF-8 text and the firmware's UTF-16.
#ifndef VUDARIDO_UEFI_H
#define VUDARIDO_UEFI_H

#include <efi.h>
#include <efishell.h>

#include <stddef.h>

/* Set by efi_main before anything else runs. */
extern EFI_HANDLE g_UefiImage;
extern EFI_SYSTEM_TABLE *g_pUefiSystem;
/* The shell the tool was started from; null when it runs without one. */
extern EFI_SHELL_PROTOCOL *g_pUefiShell;

/* The errno value (errno.h) that says what a failed firmware call means. */
int UefiErrno(EFI_STATUS Status);

/* UTF-8 Text as UTF-16 into pWide (Capacity characters, terminated); '/'
   becomes the firmware's '\' when Path is set. Returns the characters
   written, or -1 when they do not fit. */
int UefiToWide(const char *Text, CHAR16 *pWide, size_t Capacity, int Path);
/* UTF-16 Wide as UTF-8 into pText (Capacity bytes, terminated, cut short
   when it does not fit). */
void UefiFromWide(const CHAR16 *Wide, char *pText, size_t Capacity);

/* Starts the seconds clock (calibrates the time-stamp counter). */
void UefiClockStart(void);
/* Microseconds of the same clock, for the benchmark. */
UINT64 UefiMicroseconds(void);

/* The entry of the tool or of the benchmark program, after the platform has
   set up the C functions: argc/argv from the shell, returns the exit
   status. */
int UefiProgramMain(int argc, char **argv);

#endif
