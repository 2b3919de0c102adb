// The transports of the UEFI build: the KCS ports only (no simulated BMC,
// no OS device).
#include "../../transport_kcs.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, NULL};
const char *const TRANSPORT_BUILD_NAME = "UEFI";
