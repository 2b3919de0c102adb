#include "platform/linux/lan_udp.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

int LanUdpOpen(const char *Host, uint16_t Port, LanUdp *U, LanFailure *Failure) {
  U->Fd = -1;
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
    Failure->Reason = LAN_REASON_ADDRESS;
    Failure->Err = gai;
    Failure->Detail = gai_strerror(gai);
    return 1;
  }
  int err = 0;
  for (struct addrinfo *a = list; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // Connecting UDP sends nothing: success means a usable local route, not that the peer answers.
    // If every address fails, the last errno is reported.
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      U->Fd = fd;
      break;
    }
    err = errno;
    close(fd);
  }
  freeaddrinfo(list);
  if (U->Fd < 0) {
    Failure->Reason = LAN_REASON_SOCKET;
    Failure->Err = err;
    return 1;
  }
  return 0;
}

int LanUdpPeer(const LanUdp *U, char *Text, size_t Size) {
  struct sockaddr_storage peer;
  socklen_t len = sizeof peer;
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getpeername(U->Fd, (struct sockaddr *)&peer, &len) != 0)
    return errno;
  if (getnameinfo((struct sockaddr *)&peer, len, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return EINVAL;
  snprintf(Text, Size, peer.ss_family == AF_INET6 ? "[%s]:%s" : "%s:%s", host, port);
  return 0;
}

static int UdpSend(void *Ctx, const BYTE *Pkt, size_t Len) {
  LanUdp *u = static_cast<LanUdp *>(Ctx);
  for (;;) {
    ssize_t n = send(u->Fd, Pkt, Len, 0);
    if (n >= 0)
      return 0;
    if (errno != EINTR)
      return errno;
  }
}

static int UdpReceive(void *Ctx, BYTE *Buf, size_t Cap, size_t *Got, DWORD WaitMs) {
  LanUdp *u = static_cast<LanUdp *>(Ctx);
  struct pollfd p = {u->Fd, POLLIN, 0};
  int r = poll(&p, 1, (int)WaitMs);
  if (r < 0)
    return errno;
  if (r == 0)
    return LAN_IO_SILENT;
  // MSG_TRUNC: the datagram's true length, so that an oversized one is seen.
  ssize_t n = recv(u->Fd, Buf, Cap, MSG_TRUNC | MSG_DONTWAIT);
  // Poll can report a datagram that is gone by the time of recv; EAGAIN then counts as an
  // interrupted wait.
  if (n < 0)
    return errno == EAGAIN ? EINTR : errno;
  *Got = (size_t)n;
  // *Got may exceed Cap: 600 bytes arriving for a 512-byte Buf give 600, with 512 stored.
  return 0;
}

// Io keeps the pointer U, so U must outlive it.
void LanUdpDatagram(LanUdp *U, LanDatagram *Io) {
  Io->Ctx = U;
  Io->Send = UdpSend;
  Io->Receive = UdpReceive;
  Io->NowMs = LanMonotonicMs;
}

void LanUdpClose(LanUdp *U) {
  if (U->Fd >= 0)
    close(U->Fd);
  // With -1 here, a second close does nothing.
  U->Fd = -1;
}

// Wraps after about 49.7 days, so compare times by unsigned difference.
DWORD LanMonotonicMs(void *) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (DWORD)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}
