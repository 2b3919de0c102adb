// Start and end of a UEFI shell application: the firmware's tables, the
// shell's argc/argv, the heap block, and the exit status the shell keeps in
// %lasterror%.
#include <stdlib.h>

#include "../../rt/rt_libc.h"
#include "uefi.h"

enum {
  HEAP_SIZE = 4 * 1024 * 1024, /* the area, the image, their copies and decodings, frames, argv */
  MAX_ARGS = 64
};

EFI_HANDLE g_UefiImage;
EFI_SYSTEM_TABLE *g_pUefiSystem;
EFI_SHELL_PROTOCOL *g_pUefiShell;

static EFI_GUID m_ShellGuid = EFI_SHELL_PROTOCOL_GUID;
static EFI_GUID m_ShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;

/* The shell has already split the command line, quoted arguments whole and
   without their quotes; each becomes UTF-8 on the heap. */
static int TakeArguments(char **Argv) {
  EFI_SHELL_PARAMETERS_PROTOCOL *pParameters = NULL;
  EFI_STATUS Status = g_pUefiSystem->BootServices->OpenProtocol(
      g_UefiImage, &m_ShellParametersGuid, (void **)&pParameters, g_UefiImage, NULL,
      EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  UINTN i;
  int Argc = 0;
  if (EFI_ERROR(Status) || pParameters == NULL) {
    Argv[Argc++] = (char *)"vudarido"; /* not started from a shell: no arguments */
    return Argc;
  }
  for (i = 0; i < pParameters->Argc && Argc < MAX_ARGS; i++) {
    size_t Length = 0;
    char *pText;
    while (pParameters->Argv[i][Length] != 0)
      Length++;
    pText = (char *)malloc(3 * Length + 1); /* a UTF-16 unit is at most 3 bytes of UTF-8 */
    if (pText == NULL)
      break;
    UefiFromWide(pParameters->Argv[i], pText, 3 * Length + 1);
    Argv[Argc++] = pText;
  }
  return Argc;
}

/* Called by the start-up code with the System V convention (not EFIAPI). */
extern "C" EFI_STATUS efi_main(EFI_HANDLE Image, EFI_SYSTEM_TABLE *pSystem) {
  static char *Argv[MAX_ARGS + 1];
  void *pHeap = NULL;
  int Argc, Status;

  g_UefiImage = Image;
  g_pUefiSystem = pSystem;
  if (EFI_ERROR(pSystem->BootServices->LocateProtocol(&m_ShellGuid, NULL, (void **)&g_pUefiShell)))
    g_pUefiShell = NULL;
  if (EFI_ERROR(pSystem->BootServices->AllocatePool(EfiLoaderData, HEAP_SIZE, &pHeap)))
    return EFI_OUT_OF_RESOURCES;
  RtLibcStart(pHeap, HEAP_SIZE);
  UefiClockStart();
  Argc = TakeArguments(Argv);
  Argv[Argc] = NULL;
  Status = UefiProgramMain(Argc, Argv);
  RtLibcEnd();
  pSystem->BootServices->FreePool(pHeap);
  /* The shell keeps the returned value in %lasterror%: 0, 1 or 2 as the Linux
     build's exit status (below the error bit, so not a failure to start). */
  return (EFI_STATUS)Status;
}
