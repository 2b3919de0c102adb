// RMCP+ packets (IPMI 2.0 over LAN) as pure functions over byte buffers:
// building what the remote console sends, parsing what the BMC answers, and
// the RAKP key exchange's codes and session keys. No sockets, no clocks, no
// globals: everything here can be fed any bytes.
//
// Multi-byte fields on the wire are little-endian (IPMI), except the RMCP
// header, which has none.
#ifndef VUDARIDO_RMCP_PACKET_H
#define VUDARIDO_RMCP_PACKET_H

#include <stddef.h>

#include "types.h"

/* RMCP header (ASF): version 6, reserved, sequence FFh (no RMCP ack), class
   IPMI. */
enum : BYTE {
  RMCP_VERSION = 0x06,
  RMCP_SEQ_NO_ACK = 0xFF,
  RMCP_CLASS_IPMI = 0x07,
};
enum { RMCP_HEADER_BYTES = 4 };

/* Session header authentication types. */
enum : BYTE { RMCP_AUTH_NONE = 0x00, RMCP_AUTH_RMCPP = 0x06 };

/* IPMI 2.0 payload types and the two bits of the payload type byte. */
enum : BYTE {
  RMCP_PAYLOAD_IPMI = 0x00,
  RMCP_PAYLOAD_OPEN_REQ = 0x10,
  RMCP_PAYLOAD_OPEN_RSP = 0x11,
  RMCP_PAYLOAD_RAKP1 = 0x12,
  RMCP_PAYLOAD_RAKP2 = 0x13,
  RMCP_PAYLOAD_RAKP3 = 0x14,
  RMCP_PAYLOAD_RAKP4 = 0x15,
  RMCP_PAYLOAD_ENCRYPTED = 0x80,
  RMCP_PAYLOAD_AUTHENTICATED = 0x40,
  RMCP_PAYLOAD_TYPE_MASK = 0x3F,
};

/* Algorithm numbers of the Open Session payloads. */
enum : BYTE {
  RMCP_ALG_AUTH_HMAC_SHA1 = 0x01,
  RMCP_ALG_AUTH_HMAC_SHA256 = 0x03,
  RMCP_ALG_INTEGRITY_HMAC_SHA1_96 = 0x01,
  RMCP_ALG_INTEGRITY_HMAC_SHA256_128 = 0x04,
  RMCP_ALG_CONF_AES_CBC_128 = 0x01,
};

/* Integrity trailer: pad byte and the next header byte. */
enum : BYTE { RMCP_INTEGRITY_PAD = 0xFF, RMCP_NEXT_HEADER = 0x07 };

/* Privilege levels (IPMI 2.0) and the RAKP 1 role bit for a name-only
   user lookup. */
enum : BYTE {
  IPMI_PRIV_USER = 0x02,
  IPMI_PRIV_OPERATOR = 0x03,
  IPMI_PRIV_ADMIN = 0x04,
  RMCP_ROLE_NAME_ONLY = 0x10,
  RMCP_ROLE_PRIV_MASK = 0x0F,
};

/* IPMB addresses of a LAN request: the BMC and the remote console's
   software ID. */
enum : BYTE { IPMI_BMC_ADDR = 0x20, IPMI_CONSOLE_SWID = 0x81 };

/* Session commands (NetFn App) and their data. */
enum : BYTE {
  IPMI_NETFN_APP = 0x06,
  IPMI_CMD_GET_CHANNEL_AUTH_CAP = 0x38,
  IPMI_CMD_SET_SESSION_PRIV = 0x3B,
  IPMI_CMD_CLOSE_SESSION = 0x3C,
  IPMI_CHANNEL_CURRENT = 0x0E,
  IPMI_AUTH_CAP_V20_DATA = 0x80,      /* request: ask for IPMI 2.0 data */
  IPMI_AUTH_CAP_V20_EXTENDED = 0x80,  /* answer byte 1: extended data present */
  IPMI_AUTH_CAP_V20_SUPPORTED = 0x02, /* answer byte 3: IPMI 2.0 connections */
};

/* RMCP+ status codes of the Open Session response and RAKP 2/4 (IPMI 2.0). */
enum : BYTE {
  RMCP_STATUS_OK = 0x00,
  RMCP_STATUS_NO_RESOURCES = 0x01,
  RMCP_STATUS_INVALID_SESSION = 0x02,
  RMCP_STATUS_INVALID_AUTH_ALG = 0x04,
  RMCP_STATUS_INVALID_INTEGRITY_ALG = 0x05,
  RMCP_STATUS_NO_MATCHING_AUTH = 0x06,
  RMCP_STATUS_NO_MATCHING_INTEGRITY = 0x07,
  RMCP_STATUS_INVALID_ROLE = 0x09,
  RMCP_STATUS_UNAUTHORIZED_ROLE = 0x0A,
  RMCP_STATUS_NO_RESOURCES_FOR_ROLE = 0x0B,
  RMCP_STATUS_UNAUTHORIZED_NAME = 0x0D,
  RMCP_STATUS_INVALID_ICV = 0x0F,
  RMCP_STATUS_INVALID_CONF_ALG = 0x10,
  RMCP_STATUS_NO_SUITE_MATCH = 0x11,
};

enum {
  RMCP_RANDOM_BYTES = 16,
  RMCP_GUID_BYTES = 16,
  RMCP_MAX_USER = 16,
  RMCP_MAX_KEY = 32,         /* the longest hash of a suite */
  RMCP_MAX_KEY_IN = 20,      /* password and BMC key: up to 20 bytes */
  RMCP_KEY_CONST_BYTES = 20, /* the 01h.. and 02h.. constants of K1 and K2 */
  RMCP_MAX_PACKET = 1024,
  RMCP_OPEN_REQ_BYTES = 32,
  RMCP_OPEN_RSP_BYTES = 36,
  RMCP_RAKP1_BYTES = 28, /* without the user name */
  RMCP_RAKP2_BYTES = 40, /* without the key exchange code */
  RMCP_RAKP3_BYTES = 8,
  RMCP_RAKP4_BYTES = 8,
};

/* A cipher suite this client speaks. Suites without integrity (0, 1) are not
   here on purpose. */
struct RmcpSuite {
  BYTE Id;
  BYTE AuthAlg, IntegrityAlg, ConfAlg;
  size_t HashBytes;      /* 20 (SHA1) or 32 (SHA256): RAKP codes, SIK, K1, K2 */
  size_t IntegrityBytes; /* AuthCode of a packet and RAKP 4's code: 12 or 16 */
};

/* Suite 3 or 17; nullptr for any other number. */
const RmcpSuite *RmcpFindSuite(int Id);

/* HMAC of the suite's hash; Out holds Suite->HashBytes. 0 when done. */
int RmcpHmac(const RmcpSuite *Suite, const BYTE *Key, size_t KeyLen, const BYTE *Data,
             size_t DataLen, BYTE *Out);

/* What both sides know after RAKP 2, from which the codes and keys follow. */
struct RmcpRakpParams {
  DWORD ConsoleSid, BmcSid;
  BYTE ConsoleRandom[RMCP_RANDOM_BYTES];
  BYTE BmcRandom[RMCP_RANDOM_BYTES];
  BYTE BmcGuid[RMCP_GUID_BYTES];
  BYTE Role; /* RAKP 1's role byte as sent, lookup bit included */
  BYTE UserLen;
  BYTE User[RMCP_MAX_USER];
};

/* The session's keys. SIK, K1 and K2 hold Suite->HashBytes; the AES key is
   K2's first 16 bytes. */
struct RmcpKeys {
  const RmcpSuite *Suite;
  BYTE Sik[RMCP_MAX_KEY];
  BYTE K1[RMCP_MAX_KEY];
  BYTE K2[RMCP_MAX_KEY];
};

/* RAKP 2's key exchange code (under the password), RAKP 3's (under the
   password) and RAKP 4's integrity check value (under the SIK; compare its
   first Suite->IntegrityBytes). Out holds Suite->HashBytes. 0 when done. */
int RmcpRakp2Code(const RmcpSuite *Suite, const BYTE *Password, size_t PasswordLen,
                  const RmcpRakpParams *P, BYTE *Out);
int RmcpRakp3Code(const RmcpSuite *Suite, const BYTE *Password, size_t PasswordLen,
                  const RmcpRakpParams *P, BYTE *Out);
int RmcpRakp4Code(const RmcpKeys *Keys, const RmcpRakpParams *P, BYTE *Out);

/* SIK = HMAC_Kg(Rm, Rc, role, name length, name), K1 and K2 = HMAC_SIK of
   twenty 01h and twenty 02h bytes (for SHA256 suites too). Kg is the BMC key, or the
   password where the BMC has none. 0 when done. */
int RmcpDeriveKeys(const RmcpSuite *Suite, const BYTE *Kg, size_t KgLen, const RmcpRakpParams *P,
                   RmcpKeys *Keys);

/* An IPMI request in LAN framing (BMC address, NetFn/LUN, checksum, console
   address, rqSeq/LUN, command, data, checksum) into Out; the number of bytes,
   0 when Cap is too small. RqSeq is 6 bits. */
size_t RmcpBuildIpmiRequest(BYTE NetFn, BYTE Lun, BYTE RqSeq, BYTE Cmd, const BYTE *Data,
                            size_t DataLen, BYTE *Out, size_t Cap);

/* An IPMI response in LAN framing; Data points into the message. */
struct RmcpIpmiReply {
  BYTE NetFn, Lun, RqSeq, Cmd, CompletionCode;
  const BYTE *Data;
  size_t DataLen;
};

/* Results of the parsers. */
enum RmcpResult {
  RMCP_OK = 0,
  RMCP_TRUNCATED,     /* shorter than its headers or lengths say */
  RMCP_NOT_RMCP,      /* not an IPMI-class RMCP packet */
  RMCP_BAD_FORMAT,    /* a field holds a value this client does not take */
  RMCP_BAD_CHECKSUM,  /* an IPMI message checksum is wrong */
  RMCP_BAD_INTEGRITY, /* the AuthCode does not match, or its trailer is malformed */
  RMCP_BAD_PADDING,   /* the confidentiality pad is malformed */
  RMCP_NO_KEYS,       /* authenticated or encrypted, but no session keys yet */
  RMCP_TOO_LONG,      /* longer than RMCP_MAX_PACKET */
};

/* Parses an IPMI response message (both checksums, at least a completion
   code). */
RmcpResult RmcpParseIpmiReply(const BYTE *Msg, size_t Len, RmcpIpmiReply *Out);

/* A pre-session IPMI 1.5 packet (auth type none, session 0, sequence 0)
   carrying Msg; the number of bytes, 0 when Cap is too small. */
size_t RmcpBuildV15(const BYTE *Msg, size_t MsgLen, BYTE *Out, size_t Cap);

/* An IPMI 2.0 packet. With Keys == nullptr the payload goes in the clear and
   unauthenticated (the session set-up); otherwise it is encrypted with a
   fresh 16-byte IV from Iv and carries the integrity trailer. The number of
   bytes, 0 when Cap is too small or the crypto failed. */
size_t RmcpBuildV20(BYTE PayloadType, DWORD SessionId, DWORD Seq, const BYTE *Payload,
                    size_t PayloadLen, const RmcpKeys *Keys, const BYTE *Iv, BYTE *Out, size_t Cap);

/* A packet as received. For IPMI 1.5, PayloadType is RMCP_PAYLOAD_IPMI.
   Payload is the clear payload: it points into the packet, or into Plain
   when it was encrypted. */
struct RmcpPacket {
  BYTE AuthType;
  BYTE PayloadType; /* the type, without the two bits */
  BOOL Encrypted, Authenticated;
  DWORD SessionId, Seq;
  const BYTE *Payload;
  size_t PayloadLen;
};

/* Parses any packet; checks the integrity trailer and decrypts with Keys
   (nullptr before the session has keys: then a protected packet is
   RMCP_NO_KEYS). Plain holds at least RMCP_MAX_PACKET bytes. */
RmcpResult RmcpParse(const BYTE *Pkt, size_t Len, const RmcpKeys *Keys, BYTE *Plain,
                     RmcpPacket *Out);

/* The Open Session request payload (RMCP_OPEN_REQ_BYTES into Out). */
void RmcpBuildOpenRequest(BYTE Tag, BYTE MaxPriv, DWORD ConsoleSid, const RmcpSuite *Suite,
                          BYTE *Out);

struct RmcpOpenReply {
  BYTE Tag, Status, MaxPriv;
  DWORD ConsoleSid, BmcSid;
  BYTE AuthAlg, IntegrityAlg, ConfAlg;
};
/* An Open Session response; with a status other than 0, only tag, status and
   console session ID (0 when absent) are filled: the BMC may send no more
   than the first two bytes. */
RmcpResult RmcpParseOpenReply(const BYTE *P, size_t Len, RmcpOpenReply *Out);

/* RAKP 1 into Out (RMCP_RAKP1_BYTES + user length); the number of bytes. */
size_t RmcpBuildRakp1(BYTE Tag, const RmcpRakpParams *P, BYTE *Out);

struct RmcpRakpReply {
  BYTE Tag, Status;
  DWORD ConsoleSid;
  const BYTE *Random; /* RAKP 2 only: the BMC's random number */
  const BYTE *Guid;   /* RAKP 2 only */
  const BYTE *Code;   /* the key exchange code or integrity check value */
  size_t CodeLen;
};
/* RAKP 2 (Two = 1) or RAKP 4. With a status other than 0 only tag, status
   and console session ID (0 when absent) are filled. */
RmcpResult RmcpParseRakpReply(BOOL Two, const BYTE *P, size_t Len, RmcpRakpReply *Out);

/* RAKP 3 into Out (RMCP_RAKP3_BYTES + CodeLen); the number of bytes. */
size_t RmcpBuildRakp3(BYTE Tag, BYTE Status, DWORD BmcSid, const BYTE *Code, size_t CodeLen,
                      BYTE *Out);

/* Little-endian fields. */
inline DWORD RmcpGet32(const BYTE *P) {
  return (DWORD)P[0] | ((DWORD)P[1] << 8) | ((DWORD)P[2] << 16) | ((DWORD)P[3] << 24);
}
inline void RmcpPut32(BYTE *P, DWORD V) {
  P[0] = (BYTE)V;
  P[1] = (BYTE)(V >> 8);
  P[2] = (BYTE)(V >> 16);
  P[3] = (BYTE)(V >> 24);
}

#endif
