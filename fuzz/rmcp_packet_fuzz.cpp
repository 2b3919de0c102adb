// The RMCP+ packet parsers on any bytes: the session wrapper with and
// without keys (integrity trailer, confidentiality pad), the IPMI message,
// and the Open Session and RAKP payloads. The first byte picks the suite
// whose fixed keys the packet is checked with.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "transports/lan/rmcp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  RmcpKeys keys;
  keys.Suite = RmcpFindSuite(Data[0] & 1 ? 17 : 3);
  memset(keys.Sik, 0x11, sizeof keys.Sik);
  memset(keys.K1, 0x22, sizeof keys.K1);
  memset(keys.K2, 0x33, sizeof keys.K2);
  static BYTE plain[RMCP_MAX_PACKET];
  for (const RmcpKeys *k : {(const RmcpKeys *)nullptr, (const RmcpKeys *)&keys}) {
    RmcpPacket p;
    if (RmcpParse(Data + 1, Size - 1, k, plain, &p) != RMCP_OK)
      continue;
    RmcpIpmiReply r;
    if (RmcpParseIpmiReply(p.Payload, p.PayloadLen, &r) == RMCP_OK && r.DataLen > 0)
      (void)(r.Data[r.DataLen - 1] + r.CompletionCode);
    RmcpOpenReply o;
    RmcpParseOpenReply(p.Payload, p.PayloadLen, &o);
    RmcpRakpReply rk;
    for (BOOL two : {(BOOL)0, (BOOL)1})
      if (RmcpParseRakpReply(two, p.Payload, p.PayloadLen, &rk) == RMCP_OK && rk.CodeLen > 0)
        (void)rk.Code[rk.CodeLen - 1];
  }
  return 0;
}
