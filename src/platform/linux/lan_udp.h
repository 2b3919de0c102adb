// The UDP socket of the network transport (IPv4 and IPv6) and the parsing
// of its HOST[:PORT] argument.
#ifndef VUDARIDO_LAN_UDP_H
#define VUDARIDO_LAN_UDP_H

#include <stddef.h>
#include <stdint.h>

#include "transports/lan/rmcp_session.h"

enum { LAN_DEFAULT_PORT = 623, LAN_MAX_HOST = 256 };

struct LanUdp {
  int Fd;
};

/* Resolves Host (getaddrinfo: names, IPv4, IPv6) and connects a UDP socket
   to the first address that takes one, so that only that peer's datagrams
   are received. 0 when done; otherwise *Failure says why (LAN_REASON_ADDRESS
   or LAN_REASON_SOCKET). */
int LanUdpOpen(const char *Host, uint16_t Port, LanUdp *U, LanFailure *Failure);

/* The address and port an open socket is connected to, as numbers:
   "ADDRESS:PORT", or "[ADDRESS]:PORT" for IPv6. 0, or an errno. */
int LanUdpPeer(const LanUdp *U, char *Text, size_t Size);

/* The datagram interface over an open socket. */
void LanUdpDatagram(LanUdp *U, LanDatagram *Io);

void LanUdpClose(LanUdp *U);

/* The monotonic clock in milliseconds. */
DWORD LanMonotonicMs(void *);

#endif
