// The network transport's table entry: the FRU requests to a BMC over its
// LAN port (IPMI 2.0 RMCP+, src/transports/lan/). Linux only.
#ifndef VUDARIDO_TRANSPORT_LAN_H
#define VUDARIDO_TRANSPORT_LAN_H

#include "transports/transport.h"

enum {
  LAN_HOST_FIELD = 256, /* a host name or address and its terminating zero */
  LAN_MAX_USER = 16     /* an IPMI user name has at most 16 bytes */
};

/* The lan entry's settings, as the command line gave them: the BMC's host
   (a name, an IPv4 or an IPv6 address without brackets) and UDP port, the
   user name ("": the null user), the files of the password and the BMC key
   (null: none given), the cipher suite (0: offer 17, fall back to 3), and
   whether the run writes (it then needs the operator privilege). */
/* The environment variable a password may come from. */
#define LAN_PASSWORD_VARIABLE "IPMI_PASSWORD"

typedef struct LanEntrySettings_T {
  char Host[LAN_HOST_FIELD];
  WORD Port;
  const char *User;
  const char *PasswordFile;
  const char *KgFile;
  BYTE Cipher;
  BOOL Writes;
  BOOL AllowEmptyPassword; /* an empty first line of PasswordFile is the password */
} LanEntrySettings_T;

extern const Transport_T LAN_TRANSPORT;

#endif
