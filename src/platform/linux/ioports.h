// Reading /proc/ioports: whether a kernel driver holds a KCS port.
#ifndef VUDARIDO_LINUX_IOPORTS_H
#define VUDARIDO_LINUX_IOPORTS_H

#include "../io_access.h"

/* Whether the text of /proc/ioports shows a driver's region covering `port`
   (entries that only describe the hardware, such as bus windows and the
   firmware's description of the BMC, aside); fills owner, region and port of
   *pError when it does. */
bool FindIoportsClaim(const char *ioports, WORD port, PortAccessError_T *pError);

#endif
