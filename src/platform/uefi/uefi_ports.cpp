// The UEFI build's bottom of the back end: the real ports, reached directly.
// Under the firmware nothing asks for permission and no OS driver can hold
// the ports; the firmware keeps no record of who uses an I/O range that could
// be asked, and one program runs at a time: nothing to lock. The simulated
// BMC of --sim is not part of this build (the Linux and DOS builds carry it).
#include <string.h>

#include "../backend.h"

/* The record's entries; the KCS code reaches the ports inline (io_access.h). */
static BYTE UefiRead8(WORD Port) { return X86In8(Port); }
static void UefiWrite8(WORD Port, BYTE Value) { X86Out8(Port, Value); }

static INT16 UefiAcquire(WORD DataPort, WORD CmdPort, PortAccessError_T *pError) {
  (void)DataPort;
  (void)CmdPort;
  memset(pError, 0, sizeof *pError);
  return PORT_ACCESS_OK;
}

static const PlatformBackend_T m_Ports = {UefiRead8, UefiWrite8, DirectSeconds, UefiAcquire};

const PlatformBottom_T PLATFORM_BOTTOM = {&m_Ports, NULL, NULL, NULL};
