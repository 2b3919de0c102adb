// The transports of the Linux build. Adding one is a row here and a file
// beside the others that defines its entry.
#include "../../transport_kcs.h"
#include "kernel_transport.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, &KERNEL_TRANSPORT, &SIM_TRANSPORT, NULL};
const char *const TRANSPORT_BUILD_NAME = "Linux";
