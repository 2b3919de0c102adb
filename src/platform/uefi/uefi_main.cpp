// Start and end of a UEFI shell application: the firmware's tables, the
// shell's argc/argv, the heap block, and the exit status the shell keeps in
// %lasterror%.
#include <stdlib.h>

#include "platform/preos/preos_start.h"
#include "uefi.h"

enum {
  HEAP_SIZE = 4 * 1024 * 1024 /* the area, the image, their copies and decodings, frames, argv */
};

EFI_HANDLE g_UefiImage;
EFI_SYSTEM_TABLE *g_pUefiSystem;
EFI_SHELL_PROTOCOL *g_pUefiShell;

static EFI_GUID m_ShellGuid = EFI_SHELL_PROTOCOL_GUID;
static EFI_GUID m_ShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;

/* The shell has already split the command line, quoted arguments whole and
   without their quotes; each becomes UTF-8 on the heap. The clock is
   calibrated first, as the C functions are there. */
static int TakeArguments(char **Argv) {
  EFI_SHELL_PARAMETERS_PROTOCOL *pParameters = NULL;
  EFI_STATUS Status = g_pUefiSystem->BootServices->OpenProtocol(
      g_UefiImage, &m_ShellParametersGuid, (void **)&pParameters, g_UefiImage, NULL,
      EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  UINTN i;
  int Argc = 0;
  UefiClockStart();
  if (EFI_ERROR(Status) || pParameters == NULL) {
    Argv[Argc++] = (char *)"vudarido"; /* not started from a shell: no arguments */
    return Argc;
  }
  for (i = 0; i < pParameters->Argc && Argc < PREOS_MAX_ARGS; i++) {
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
  void *pHeap = NULL;
  int Status;

  g_UefiImage = Image;
  g_pUefiSystem = pSystem;
  if (EFI_ERROR(pSystem->BootServices->LocateProtocol(&m_ShellGuid, NULL, (void **)&g_pUefiShell)))
    g_pUefiShell = NULL;
  if (EFI_ERROR(pSystem->BootServices->AllocatePool(EfiLoaderData, HEAP_SIZE, &pHeap)))
    return EFI_OUT_OF_RESOURCES;
  Status = PreosRun(pHeap, HEAP_SIZE, TakeArguments, UefiProgramMain);
  pSystem->BootServices->FreePool(pHeap);
  /* The shell keeps the returned value in %lasterror%: 0, 1 or 2 as the Linux
     build's exit status (below the error bit, so not a failure to start). */
  return (EFI_STATUS)Status;
}
