// The network transport against the test responder over loopback UDP: the
// login and its refusals, the exchange with the faults a network brings,
// and the session's bounds.
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lan_responder.h"
#include "lan_settings.h"
#include "transports/lan/lan_transport.h"

namespace {

// The link every test of this file opens and closes.
LanLink g_link;

enum : DWORD { TEST_BOUND_MS = 800 };

LanSettings Settings(uint16_t Port, const char *User, const char *Password, int Suite = -1,
                     BYTE Priv = IPMI_PRIV_OPERATOR) {
  return LoopbackLogin(Port, User, Password, Suite, Priv, TEST_BOUND_MS);
}

std::string Reason() {
  char line[256];
  LanFormatFailure(LanLastFailure(&g_link), line, sizeof line);
  return line;
}

// Read FRU Data: count bytes at offset, through the module.
std::vector<BYTE> Read(WORD Offset, BYTE Count, BYTE *Cc) {
  const BYTE rq[] = {0, (BYTE)Offset, (BYTE)(Offset >> 8), Count};
  BYTE ans[300];
  DWORD n = 0;
  EXPECT_EQ((DWORD)LAN_OK,
            LanExchange(&g_link, 0x0A, 0, 0x11, rq, sizeof rq, Cc, ans, sizeof ans, &n));
  return std::vector<BYTE>(ans, ans + n);
}

ResponderConfig WithFru() {
  ResponderConfig c;
  for (size_t i = 0; i < c.Fru.size(); i++)
    c.Fru[i] = (BYTE)(i * 3);
  return c;
}

TEST(LanSession, OpensSuite17ReadsWritesAndCloses) {
  Responder bmc(WithFru());
  LanSettings s = Settings(bmc.Port(), "admin", "secret");
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  BYTE cc = 0xFF;
  std::vector<BYTE> got = Read(0x10, 8, &cc);
  EXPECT_EQ(0, cc);
  ASSERT_EQ(9u, got.size());
  EXPECT_EQ(8, got[0]);
  EXPECT_EQ(0x30, got[1]);
  const BYTE wr[] = {0, 0x20, 0, 0xDE, 0xAD};
  BYTE ans[8];
  DWORD n = 0;
  ASSERT_EQ((DWORD)LAN_OK,
            LanExchange(&g_link, 0x0A, 0, 0x12, wr, sizeof wr, &cc, ans, sizeof ans, &n));
  EXPECT_EQ(0, cc);
  EXPECT_EQ(std::vector<BYTE>({2}), std::vector<BYTE>(ans, ans + n));
  got = Read(0x20, 2, &cc);
  EXPECT_EQ(std::vector<BYTE>({2, 0xDE, 0xAD}), got);
  // Capacity: an answer as long as the buffer is refused, nothing written.
  const BYTE rq[] = {0, 0, 0, 8};
  n = 77;
  EXPECT_EQ((DWORD)LAN_BUFFER_FULL,
            LanExchange(&g_link, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, 9, &n));
  EXPECT_EQ(77u, n);
  LanClose(&g_link);
  LanClose(&g_link); // a second close sends nothing

  ResponderLog log = bmc.Log();
  EXPECT_EQ(std::vector<uint8_t>({0x03}), log.OpenSuitesAuthAlg); // suite 17 offered first
  EXPECT_EQ(0x10 | IPMI_PRIV_OPERATOR, log.Rakp1Role);            // name-only, operator
  EXPECT_EQ(IPMI_PRIV_OPERATOR, log.OpenPriv);
  EXPECT_EQ(1, log.Closed);
  // Set Session Privilege first, Close Session last; sequence numbers from 1
  // up by one per packet.
  ASSERT_GE(log.Commands.size(), 2u);
  EXPECT_EQ(0x3B, log.Commands.front());
  EXPECT_EQ(0x3C, log.Commands.back());
  for (size_t i = 0; i < log.SessionSeqs.size(); i++)
    EXPECT_EQ(i + 1, log.SessionSeqs[i]);
  const std::vector<uint8_t> fru = bmc.Fru();
  EXPECT_EQ(std::vector<uint8_t>(fru.begin() + 0x20, fru.begin() + 0x22),
            std::vector<uint8_t>({0xDE, 0xAD}));
}

TEST(LanSession, AddressesAndNames) {
  ResponderConfig v6 = WithFru();
  v6.Ipv6 = true;
  Responder bmc6(v6);
  LanSettings s = Settings(bmc6.Port(), "admin", "secret", -1, IPMI_PRIV_USER);
  s.Host = "::1";
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  BYTE cc = 0xFF;
  EXPECT_EQ(5u, Read(0, 4, &cc).size());
  LanClose(&g_link);
  EXPECT_EQ(1, bmc6.Log().Closed);

  s.Host = "no-such-host.invalid";
  EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
  EXPECT_EQ(LAN_REASON_ADDRESS, LanLastFailure(&g_link)->Reason);
  EXPECT_EQ(0u, Reason().find("the BMC's name cannot be resolved: ")) << Reason();
}

TEST(LanSession, SuiteChoice) {
  { // The default falls back to suite 3 at once when 17 is refused.
    ResponderConfig c = WithFru();
    c.RefuseSuite17 = true;
    Responder bmc(c);
    LanSettings s = Settings(bmc.Port(), "admin", "secret", -1, IPMI_PRIV_USER);
    ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
    BYTE cc = 0xFF;
    EXPECT_EQ(5u, Read(0, 4, &cc).size());
    LanClose(&g_link);
    EXPECT_EQ(std::vector<uint8_t>({0x03, 0x01}), bmc.Log().OpenSuitesAuthAlg);
    EXPECT_EQ(0x10 | IPMI_PRIV_USER, bmc.Log().Rakp1Role);
    // User level: no Set Session Privilege.
    EXPECT_EQ(std::vector<uint8_t>({0x11, 0x3C}), bmc.Log().Commands);
  }
  { // Suite 17 asked for explicitly: no fallback.
    ResponderConfig c;
    c.RefuseSuite17 = true;
    Responder bmc(c);
    LanSettings s = Settings(bmc.Port(), "admin", "secret", 17);
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    EXPECT_EQ(LAN_REASON_SUITE_REFUSED, LanLastFailure(&g_link)->Reason);
    EXPECT_EQ("the BMC refused cipher suite 17 (RMCP+ status 0x04); try --cipher 3, or leave "
              "--cipher out to fall back to it",
              Reason());
    EXPECT_EQ(1u, bmc.Log().OpenSuitesAuthAlg.size());
  }
  { // Names and keys longer than RAKP carries: refused, nothing is sent.
    Responder bmc(ResponderConfig{});
    LanSettings s = Settings(bmc.Port(), "a-name-of-17-byte", "secret");
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    EXPECT_EQ(LAN_REASON_SETTINGS, LanLastFailure(&g_link)->Reason);
    s = Settings(bmc.Port(), "admin", "a-password-of-21-byte");
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    EXPECT_EQ(LAN_REASON_SETTINGS, LanLastFailure(&g_link)->Reason);
    EXPECT_TRUE(bmc.Log().OpenSuitesAuthAlg.empty());
  }
  for (int suite : {0, 1, 2, 18}) { // without integrity, or unknown: nothing is sent
    SCOPED_TRACE(suite);
    Responder bmc(ResponderConfig{});
    LanSettings s = Settings(bmc.Port(), "admin", "secret", suite);
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    EXPECT_EQ(LAN_REASON_UNSAFE_SUITE, LanLastFailure(&g_link)->Reason);
    EXPECT_TRUE(bmc.Log().OpenSuitesAuthAlg.empty());
  }
}

TEST(LanSession, LoginRefusals) {
  struct Case {
    const char *Name;
    ResponderConfig Bmc;
    const char *User, *Password;
    std::vector<uint8_t> Kg;
    BYTE Priv;
    LanReason Want;
    int LeftOpen; // sessions the BMC still holds after the run
  };
  ResponderConfig plain, other_bmc, keyed, user_only, other_algorithms;
  other_bmc.WrongRakp4 = true;
  other_algorithms.GrantNoConfidentiality = true;
  keyed.Kg = {'k', 'e', 'y'};
  user_only.MaxPriv = IPMI_PRIV_USER;
  const Case cases[] = {
      {"wrong password", plain, "admin", "wrong", {}, IPMI_PRIV_USER, LAN_REASON_WRONG_PASSWORD, 0},
      {"unknown user", plain, "nobody", "secret", {}, IPMI_PRIV_USER, LAN_REASON_UNKNOWN_USER, 0},
      {"not the BMC asked",
       other_bmc,
       "admin",
       "secret",
       {},
       IPMI_PRIV_USER,
       LAN_REASON_WRONG_BMC,
       0},
      // The BMC granted a session under keys this run does not have: its
      // Close Session cannot be authenticated.
      {"BMC key missing", keyed, "admin", "secret", {}, IPMI_PRIV_USER, LAN_REASON_WRONG_BMC, 1},
      {"BMC key given",
       keyed,
       "admin",
       "secret",
       {'k', 'e', 'y'},
       IPMI_PRIV_USER,
       LAN_REASON_NONE,
       0},
      // Granted, but with algorithms other than those offered (for 17 and
      // then 3): refused, and both sessions are dropped again.
      {"other algorithms granted",
       other_algorithms,
       "admin",
       "secret",
       {},
       IPMI_PRIV_USER,
       LAN_REASON_SUITE_REFUSED,
       0},
      {"operator asked of a user",
       user_only,
       "admin",
       "secret",
       {},
       IPMI_PRIV_OPERATOR,
       LAN_REASON_PRIVILEGE,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Responder bmc(c.Bmc);
    LanSettings s = Settings(bmc.Port(), c.User, c.Password, -1, c.Priv);
    s.Kg = c.Kg.empty() ? nullptr : c.Kg.data();
    s.KgLen = c.Kg.size();
    DWORD rc = LanOpen(&g_link, &s);
    EXPECT_EQ(c.Want == LAN_REASON_NONE ? (DWORD)LAN_OK : (DWORD)LAN_ERROR, rc);
    EXPECT_EQ(c.Want, LanLastFailure(&g_link)->Reason) << Reason();
    LanClose(&g_link);
    ResponderLog log = bmc.Log();
    // A refusing RAKP 3 goes out unanswered: give the responder's thread its time.
    for (int i = 0; i < 50 && log.LeftOpen != c.LeftOpen; i++) {
      usleep(10000);
      log = bmc.Log();
    }
    // A login refused before the session was granted is told to the BMC
    // with RAKP 3; a session the BMC granted is closed again.
    EXPECT_EQ(c.LeftOpen, log.LeftOpen);
    if (c.Want == LAN_REASON_WRONG_PASSWORD) {
      EXPECT_EQ(1, log.Rakp3Refusals);
    }
    if (c.Want == LAN_REASON_NONE) {
      EXPECT_EQ(1, log.Closed);
    }
  }
  Responder bmc(plain);
  LanSettings s = Settings(bmc.Port(), "admin", "wrong");
  LanOpen(&g_link, &s);
  EXPECT_EQ("the BMC refused the login: wrong password (or not the BMC asked for)", Reason());
}

TEST(LanSession, NetworkFaultsAreSurvived) {
  struct Case {
    const char *Name;
    int ResponderConfig::*Fault;
    bool Retransmits;
  } cases[] = {
      {"lost answer", &ResponderConfig::Drop, true},
      {"duplicated answer", &ResponderConfig::Duplicate, false},
      {"answer for another session", &ResponderConfig::OtherSession, false},
      {"answer out of the window", &ResponderConfig::StaleSeq, false},
      {"bad integrity code", &ResponderConfig::BadMac, false},
      {"truncated answer", &ResponderConfig::Truncated, false},
      {"oversized datagram", &ResponderConfig::Oversized, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    ResponderConfig cfg = WithFru();
    cfg.*c.Fault = 3; // Set Session Privilege and the first two reads
    Responder bmc(cfg);
    LanSettings s = Settings(bmc.Port(), "admin", "secret");
    ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
    BYTE cc = 0xFF;
    for (WORD off : {0, 8, 16}) {
      std::vector<BYTE> got = Read(off, 4, &cc);
      ASSERT_EQ(5u, got.size());
      EXPECT_EQ((BYTE)(off * 3), got[1]); // the answer to this request, not an earlier one
    }
    const RmcpSession *counts = LanSessionForCounts(&g_link);
    EXPECT_EQ(c.Retransmits, counts->Retransmitted > 0);
    if (!c.Retransmits) {
      EXPECT_GT(counts->Dropped, 0u);
    }
    LanClose(&g_link);
    ResponderLog log = bmc.Log();
    // Every packet a new sequence number; a retransmission keeps its rqSeq.
    for (size_t i = 0; i < log.SessionSeqs.size(); i++)
      EXPECT_EQ(i + 1, log.SessionSeqs[i]);
    if (c.Retransmits) {
      ASSERT_GE(log.RqSeqs.size(), 2u);
      EXPECT_EQ(log.RqSeqs[0], log.RqSeqs[1]);
    }
  }
}

// A BMC that takes almost the whole bound to answer each step of the login
// gets every message again: it opens a session for each Open Session copy
// and draws a new random for each RAKP 1 copy. The login still succeeds
// with the right password, and every session it opened is closed.
TEST(LanSession, ASlowLoginSucceedsAndLeavesNoSessionOpen) {
  {
    ResponderConfig c = WithFru();
    c.SetupDelayMs = TEST_BOUND_MS * 96 / 100;
    Responder bmc(c);
    LanSettings s = Settings(bmc.Port(), "admin", "secret");
    ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
    BYTE cc = 0xFF;
    EXPECT_EQ((BYTE)(8 * 3), Read(8, 4, &cc).at(1));
    LanClose(&g_link);
    ResponderLog log = bmc.Log();
    EXPECT_GT(log.SessionsOpened, 1);  // the copies did open sessions
    for (uint32_t sid : log.Rakp1Sids) // RAKP 1 went to one session only
      EXPECT_EQ(log.Rakp1Sids.front(), sid);
    // The refusals of the other sessions go out unanswered: give the
    // responder's thread its time.
    for (int i = 0; i < 100 && log.LeftOpen != 0; i++) {
      usleep(10000);
      log = bmc.Log();
    }
    EXPECT_EQ(0, log.LeftOpen);
  }
}

// An answer to the login that names another console's session is not an
// answer to this one, though it has the message's tag: the login drops it
// and takes the BMC's own. A refusal that names no session may be this
// one's (some BMCs send only the tag and the status) and ends the login.
TEST(LanSession, ALoginTakesNoRefusalOfAnotherSession) {
  const struct {
    uint8_t Type;
    const char *Name;
  } answers[] = {{0x11, "Open Session"}, {0x13, "RAKP 2"}, {0x15, "RAKP 4"}};
  for (const auto &a : answers) {
    for (bool unnamed : {false, true}) {
      SCOPED_TRACE(std::string(a.Name) + (unnamed ? ", naming no session" : ", of another"));
      ResponderConfig c = WithFru();
      c.StrayRefusalFor = a.Type;
      c.StrayUnnamed = unnamed;
      Responder bmc(c);
      LanSettings s = Settings(bmc.Port(), "admin", "secret", -1, IPMI_PRIV_USER);
      if (unnamed) {
        EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
        EXPECT_EQ(LAN_REASON_BUSY, LanLastFailure(&g_link)->Reason) << Reason();
        LanClose(&g_link);
        continue;
      }
      const DWORD rc = LanOpen(&g_link, &s);
      EXPECT_EQ((DWORD)LAN_OK, rc) << Reason();
      if (rc != LAN_OK)
        continue;
      EXPECT_EQ(1u, LanSessionForCounts(&g_link)->Dropped);
      EXPECT_EQ(0u, LanSessionForCounts(&g_link)->Retransmitted);
      BYTE cc = 0xFF;
      EXPECT_EQ((BYTE)(8 * 3), Read(8, 4, &cc).at(1));
      LanClose(&g_link);
      EXPECT_EQ(1, bmc.Log().Closed);
    }
  }
}

DWORD NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (DWORD)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

TEST(LanSession, SilenceIsBounded) {
  { // Nothing answers at all.
    ResponderConfig c;
    c.Silent = true;
    Responder bmc(c);
    LanSettings s = Settings(bmc.Port(), "admin", "secret");
    DWORD t0 = NowMs();
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    DWORD took = NowMs() - t0;
    EXPECT_EQ(LAN_REASON_NO_ANSWER, LanLastFailure(&g_link)->Reason);
    EXPECT_GE(took, TEST_BOUND_MS - 50);
    EXPECT_LT(took, TEST_BOUND_MS + 400);
  }
  { // A port where nothing listens.
    uint16_t port;
    {
      Responder gone(ResponderConfig{});
      port = gone.Port();
    }
    LanSettings s = Settings(port, "admin", "secret");
    s.BoundMs = 4000;
    DWORD t0 = NowMs();
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    // The host's "port unreachable" ends the wait after one resend, long
    // before the bound.
    EXPECT_LT(NowMs() - t0, 4000u / 4);
    EXPECT_EQ(2u, LanSessionForCounts(&g_link)->Sent);
    EXPECT_EQ(LAN_REASON_NO_ANSWER, LanLastFailure(&g_link)->Reason);
    // One reason line on standard error, naming the address.
    testing::internal::CaptureStderr();
    LanDescribeFailure(&g_link);
    EXPECT_EQ("vudarido: 127.0.0.1:" + std::to_string(port) +
                  ": no answer from the BMC: the host says nothing listens at that port (ICMP "
                  "port unreachable, twice)\n",
              testing::internal::GetCapturedStderr());
  }
}

TEST(LanSession, LostSessionAndCompletionCodes) {
  ResponderConfig c = WithFru();
  c.Drop = 1000; // every answer inside the session is lost
  Responder bmc(c);
  LanSettings s = Settings(bmc.Port(), "admin", "secret", -1, IPMI_PRIV_USER);
  // The login is pre-session and goes through; then silence.
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  const BYTE rq[] = {0, 0, 0, 4};
  BYTE cc, ans[16];
  DWORD n = 0;
  DWORD t0 = NowMs();
  EXPECT_EQ((DWORD)LAN_TIMED_OUT,
            LanExchange(&g_link, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n));
  EXPECT_LT(NowMs() - t0, TEST_BOUND_MS + 400);
  EXPECT_EQ(LAN_REASON_SESSION_LOST, LanLastFailure(&g_link)->Reason);
  EXPECT_EQ(4u, bmc.Log().SessionSeqs.size()); // four transmissions within the bound
  LanClose(&g_link);

  ResponderConfig d = WithFru();
  d.ReadCompletion = 0xD4;
  Responder bmc2(d);
  s = Settings(bmc2.Port(), "admin", "secret", -1, IPMI_PRIV_USER);
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s));
  ASSERT_EQ((DWORD)LAN_OK,
            LanExchange(&g_link, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n));
  EXPECT_EQ(0xD4, cc); // the code goes up as the BMC sent it
  EXPECT_EQ("insufficient privilege: the account may not act at user level (0xD4)", Reason());
  LanClose(&g_link);
}

} // namespace

namespace {

// A controller behind the responder's BMC, reached with Send Message.
ResponderConfig WithSatellite() {
  ResponderConfig c = WithFru();
  c.SatelliteAddress = 0x30;
  for (size_t i = 0; i < c.SatelliteFru.size(); i++)
    c.SatelliteFru[i] = (BYTE)(0xA0 + i);
  return c;
}

// Read FRU Data of the controller at Address: the result, the answer in *Got.
DWORD BridgedRead(RmcpBridge *B, BYTE Address, WORD Offset, BYTE Count, BYTE *Cc,
                  std::vector<BYTE> *Got) {
  memset(B, 0, sizeof *B);
  B->Address = Address;
  const BYTE rq[] = {0, (BYTE)Offset, (BYTE)(Offset >> 8), Count};
  BYTE ans[300];
  DWORD n = 0;
  DWORD rc = LanExchangeBridged(&g_link, B, 0x0A, 0, 0x11, rq, sizeof rq, Cc, ans, sizeof ans, &n);
  Got->assign(ans, ans + n);
  return rc;
}

TEST(LanSession, BridgedRequestsTakeOnlyTheControllersAnswer) {
  struct Case {
    const char *name;
    void (*fault)(ResponderConfig &);
    DWORD dropped, badChecksums;
  } cases[] = {
      {"plain", [](ResponderConfig &) {}, 0, 0},
      {"an answer from another controller first",
       [](ResponderConfig &c) { c.BridgeStrayFrom = 0x32; }, 1, 0},
      {"a copy with a wrong checksum first", [](ResponderConfig &c) { c.BridgeBadChecksum = true; },
       1, 1},
      {"both, and Send Message's own answer lost",
       [](ResponderConfig &c) {
         c.BridgeStrayFrom = 0x32;
         c.BridgeBadChecksum = true;
         c.BridgeLoseSendAnswer = true;
       },
       2, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    ResponderConfig c = WithSatellite();
    k.fault(c);
    Responder bmc(c);
    LanSettings s = Settings(bmc.Port(), "admin", "secret");
    ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
    RmcpBridge b;
    BYTE cc = 0xFF;
    std::vector<BYTE> got;
    ASSERT_EQ((DWORD)LAN_OK, BridgedRead(&b, 0x30, 0x10, 4, &cc, &got)) << Reason();
    EXPECT_EQ(0, cc);
    EXPECT_EQ(std::vector<BYTE>({4, 0xB0, 0xB1, 0xB2, 0xB3}), got);
    EXPECT_EQ(k.dropped, b.Dropped);
    EXPECT_EQ(k.badChecksums, b.BadChecksums);
    LanClose(&g_link);
    ResponderLog log = bmc.Log();
    ASSERT_FALSE(log.Bridged.empty());
    const std::vector<uint8_t> &sent = log.Bridged.back();
    EXPECT_EQ(0x40, sent[0]) << "channel 0, tracked";
    EXPECT_EQ(0x30, sent[1]);
    EXPECT_EQ(0x20, sent[4]) << "the frame from the BMC's address";
    EXPECT_EQ(1u, log.Bridged.size()) << "sent once";
  }
}

TEST(LanSession, BridgedSilenceIsTheControllersAndBounded) {
  ResponderConfig c = WithSatellite();
  c.BridgeSilent = true;
  Responder bmc(c);
  LanSettings s = Settings(bmc.Port(), "admin", "secret");
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  RmcpBridge b;
  BYTE cc = 0;
  std::vector<BYTE> got;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  EXPECT_EQ((DWORD)LAN_TIMED_OUT, BridgedRead(&b, 0x30, 0, 8, &cc, &got));
  clock_gettime(CLOCK_MONOTONIC, &t1);
  const double ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
  EXPECT_TRUE(b.SendAnswered) << "the BMC took the request on: not a lost session";
  EXPECT_GE(ms, TEST_BOUND_MS * 0.9);
  EXPECT_LT(ms, TEST_BOUND_MS * 3.0);
  // The session lives on, and the request went once.
  std::vector<BYTE> direct = Read(0, 2, &cc);
  EXPECT_EQ(0, cc);
  // A controller nobody answers for: Send Message refused.
  EXPECT_EQ((DWORD)LAN_BRIDGE_REFUSED, BridgedRead(&b, 0x44, 0, 8, &cc, &got));
  EXPECT_EQ(0x83, b.SendCode);
  LanClose(&g_link);
  EXPECT_EQ(2u, bmc.Log().Bridged.size()) << "no Send Message sent again";
}

} // namespace
