// What the network transport needs of the operating system: a UDP socket
// connected to one peer (name resolution included), a monotonic clock in
// milliseconds, and the OS's random source. Every call returns a record or
// a code; none prints (the reports put failures into words).
#ifndef VUDARIDO_NETWORK_H
#define VUDARIDO_NETWORK_H

#include <stddef.h>

#include "../types.h"

/* A socket of NetUdpOpen; Fd is -1 while none is open. */
typedef struct NetSocket_T {
  int Fd;
} NetSocket_T;

/* Why NetUdpOpen failed. */
enum NetOpenFailure_E {
  NET_OPEN_OK = 0,
  NET_OPEN_ADDRESS, /* the host name did not resolve: Code is the resolver's, Detail its words */
  NET_OPEN_SOCKET   /* no address took a socket: Code is the errno */
};
typedef struct NetOpenError_T {
  INT16 Failure;      /* NetOpenFailure_E */
  int Code;           /* as Failure says */
  const char *Detail; /* the resolver's words for Code (static text), or null */
} NetOpenError_T;

/* Resolves Host (a name, an IPv4 or an IPv6 address without brackets) and
   connects a UDP socket to the first address that takes one, so that only
   that peer's datagrams are received. 1 with *pSocket open, or 0 with
   *pError saying why (*pSocket not open). */
BOOL NetUdpOpen(const char *Host, WORD Port, NetSocket_T *pSocket, NetOpenError_T *pError);

/* The address and port an open socket is connected to, as numbers:
   "ADDRESS:PORT", or "[ADDRESS]:PORT" for IPv6. 0, or an errno. */
int NetUdpPeer(const NetSocket_T *pSocket, char *Text, size_t Size);

/* Sends one datagram: 0, or the errno of the failed call. */
int NetUdpSend(NetSocket_T *pSocket, const BYTE *pDatagram, size_t Length);

enum { NET_SILENT = -1 };
/* Waits at most WaitMs for one datagram: 0 with *pGot its true length (only
   Cap bytes stored at pBuf), NET_SILENT when none came, or an errno (EINTR
   when a signal or another reader ended the wait). */
int NetUdpReceive(NetSocket_T *pSocket, BYTE *pBuf, size_t Cap, size_t *pGot, DWORD WaitMs);

/* Closes the socket (nothing when none is open). */
void NetUdpClose(NetSocket_T *pSocket);

/* Milliseconds of a monotonic clock. */
DWORD NetMonotonicMs(void);

/* Fills Length bytes from the OS's random source: 0, or the errno of the
   failed call. */
int NetOsRandom(BYTE *pOut, size_t Length);

#endif
