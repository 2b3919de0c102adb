// Session set-up over the network transport, without the rest of a run: opens
// and closes N sessions with a BMC and prints, per session, the time LanOpen
// took, the time of the whole FRU save (the area read 32 bytes at a time, as
// the tool ends up reading from a BMC that refuses 64), and the packets the
// session sent (LanSessionForCounts), the close included. Used by bench/lan_bench.py.
//
//   lan_session_bench HOST PORT USER N    (the password from IPMI_PASSWORD)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "transports/lan/lan_transport.h"

static LanLink g_link;

static double NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc != 5 || getenv("IPMI_PASSWORD") == nullptr) {
    fprintf(stderr, "usage: IPMI_PASSWORD=PW lan_session_bench HOST PORT USER N\n");
    return 2;
  }
  const char *pw = getenv("IPMI_PASSWORD");
  LanSettings s;
  memset(&s, 0, sizeof s);
  s.Host = argv[1];
  s.Port = (WORD)atoi(argv[2]);
  s.User = argv[3];
  s.Password = (const BYTE *)pw;
  s.PasswordLen = strlen(pw);
  s.Suite = -1;
  s.Priv = IPMI_PRIV_USER;
  printf("setup_ms save_ms packets_setup packets_total retransmitted\n");
  for (int k = 0; k < atoi(argv[4]); k++) {
    double t0 = NowMs();
    if (LanOpen(&g_link, &s) != LAN_OK) {
      LanDescribeFailure(&g_link);
      return 1;
    }
    double t1 = NowMs();
    DWORD setup = LanSessionForCounts(&g_link)->Sent;
    BYTE cc, ans[64], req[4] = {0, 0, 0, 32};
    DWORD n = 0;
    if (LanExchange(&g_link, 0x0A, 0, 0x10, req, 1, &cc, ans, sizeof ans, &n) != LAN_OK ||
        cc != 0 || n < 2)
      return 1;
    unsigned size = ans[0] | ans[1] << 8;
    for (unsigned off = 0; off < size; off += 32) {
      req[1] = (BYTE)off;
      req[2] = (BYTE)(off >> 8);
      req[3] = (BYTE)(size - off < 32 ? size - off : 32);
      if (LanExchange(&g_link, 0x0A, 0, 0x11, req, 4, &cc, ans, sizeof ans, &n) != LAN_OK ||
          cc != 0)
        return 1;
    }
    LanClose(&g_link); /* the counts stay until the next LanOpen */
    printf("%.3f %.3f %u %u %u\n", t1 - t0, NowMs() - t0, (unsigned)setup,
           (unsigned)LanSessionForCounts(&g_link)->Sent,
           (unsigned)LanSessionForCounts(&g_link)->Retransmitted);
  }
  return 0;
}
