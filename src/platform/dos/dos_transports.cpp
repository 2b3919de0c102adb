// The transports of the DOS build: the KCS ports and the simulated BMC of
// --sim (no OS device).
#include "../../transport_kcs.h"

const Transport_T *const TRANSPORTS[] = {&KCS_TRANSPORT, &SIM_TRANSPORT, NULL};
const char *const TRANSPORT_BUILD_NAME = "DOS";
