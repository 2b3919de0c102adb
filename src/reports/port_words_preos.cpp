// The pre-OS builds' words for a refusal of the KCS ports. Under the
// firmware or DOS the program owns every port, so only a selected back end
// can refuse them; no OS stands between them.
#include <stdio.h>

#include "reports/port_words.h"

void PortRefusalWords(const PortAccessError_T *pRefusal, WORD DataPort, WORD CmdPort, char *Text,
                      size_t Size, const struct IpmiDevFailure_T *) {
  if (pRefusal->result == PORT_ACCESS_NO_BACKEND)
    snprintf(Text, Size, "no port back end is selected");
  else
    snprintf(Text, Size, "access to I/O ports 0x%03X and 0x%03X was refused", (unsigned)DataPort,
             (unsigned)CmdPort);
}
