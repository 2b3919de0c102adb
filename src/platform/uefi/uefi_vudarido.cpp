// The tool's entry in the UEFI build.
#include "frontend/VUDARIDO.h"
#include "uefi.h"

int UefiProgramMain(int argc, char **argv) { return VudaridoMain(argc, argv); }
