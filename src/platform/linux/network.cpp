// The network contract (network.h) on Linux: getaddrinfo, a connected UDP
// socket, poll, CLOCK_MONOTONIC and getrandom.
#include "../network.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

BOOL NetUdpOpen(const char *Host, WORD Port, NetSocket_T *pSocket, NetOpenError_T *pError) {
  pSocket->Fd = -1;
  memset(pError, 0, sizeof *pError);
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  char service[8];
  snprintf(service, sizeof service, "%u", (unsigned)Port);
  struct addrinfo *list = nullptr;
  int gai = getaddrinfo(Host, service, &hints, &list);
  if (gai != 0) {
    pError->Failure = NET_OPEN_ADDRESS;
    pError->Code = gai;
    pError->Detail = gai_strerror(gai);
    return 0;
  }
  int err = 0;
  for (struct addrinfo *a = list; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      pSocket->Fd = fd;
      break;
    }
    err = errno;
    close(fd);
  }
  freeaddrinfo(list);
  if (pSocket->Fd < 0) {
    pError->Failure = NET_OPEN_SOCKET;
    pError->Code = err;
    return 0;
  }
  return 1;
}

int NetUdpPeer(const NetSocket_T *pSocket, char *Text, size_t Size) {
  struct sockaddr_storage peer;
  socklen_t len = sizeof peer;
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getpeername(pSocket->Fd, (struct sockaddr *)&peer, &len) != 0)
    return errno;
  if (getnameinfo((struct sockaddr *)&peer, len, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return EINVAL;
  snprintf(Text, Size, peer.ss_family == AF_INET6 ? "[%s]:%s" : "%s:%s", host, port);
  return 0;
}

int NetUdpSend(NetSocket_T *pSocket, const BYTE *pDatagram, size_t Length) {
  for (;;) {
    ssize_t n = send(pSocket->Fd, pDatagram, Length, 0);
    if (n >= 0)
      return 0;
    if (errno != EINTR)
      return errno;
  }
}

int NetUdpReceive(NetSocket_T *pSocket, BYTE *pBuf, size_t Cap, size_t *pGot, DWORD WaitMs) {
  struct pollfd p = {pSocket->Fd, POLLIN, 0};
  int r = poll(&p, 1, (int)WaitMs);
  if (r < 0)
    return errno;
  if (r == 0)
    return NET_SILENT;
  // MSG_TRUNC: the datagram's true length, so that an oversized one is seen.
  ssize_t n = recv(pSocket->Fd, pBuf, Cap, MSG_TRUNC | MSG_DONTWAIT);
  if (n < 0)
    return errno == EAGAIN ? EINTR : errno;
  *pGot = (size_t)n;
  return 0;
}

void NetUdpClose(NetSocket_T *pSocket) {
  if (pSocket->Fd >= 0)
    close(pSocket->Fd);
  pSocket->Fd = -1;
}

DWORD NetMonotonicMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (DWORD)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}

int NetOsRandom(BYTE *pOut, size_t Length) {
  size_t got = 0;
  while (got < Length) {
    ssize_t n = getrandom(pOut + got, Length - got, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    got += static_cast<size_t>(n);
  }
  return 0;
}
