// --trace over the network: the session's own messages (the login, Set
// Session Privilege Level, Close Session) a line each, in the order they
// went out and came in, against the test responder on loopback; a refused
// login named as the refusal it is, silence as no answer, resends and
// dropped datagrams marked; and no line holding a secret or what would let
// one be searched for offline (the password, the BMC key, the random
// numbers, the codes, the session keys).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lan_responder.h"
#include "lan_settings.h"
#include "platform/interface_lock.h"
#include "reports/trace.h"
#include "run_fixture.h"
#include "transports/lan/lan_transport.h"

namespace {

const char kPassword[] = "Pw-7731xq";
const std::vector<uint8_t> kKg = {'K', 'g', '-', '5', '0', '9', '1', 'z'};
enum : DWORD { TEST_BOUND_MS = 800 };

std::vector<std::string> TraceLines(const std::string &Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("trace: ", 0) == 0)
      lines.push_back(line);
  return lines;
}

// The console's session ID is drawn at random: one name for it.
std::string SameConsole(const std::string &Line) {
  static const std::regex console("console session 0x[0-9A-F]{8}");
  return std::regex_replace(Line, console, "console session 0xC0C0C0C0");
}

std::string Hex(const uint8_t *P, size_t N) {
  std::string text;
  char b[4];
  for (size_t i = 0; i < N; i++) {
    snprintf(b, sizeof b, "%02X", P[i]);
    text += b;
  }
  return text;
}

// Text shows no 4 bytes in a row of a secret (as many as let a password
// guess be tested offline against a code), in hexadecimal of either case,
// spaced or not, nor the password or the BMC key as text.
void ExpectNoSecret(const std::string &Text, const ResponderLog &Log) {
  // A login that reached RAKP 1 exchanged secrets: the search has them.
  if (Text.find("-> RAKP 1: ") != std::string::npos) {
    ASSERT_FALSE(Log.Secrets.empty()) << "the responder saw no secret";
  }
  std::string squeezed;
  for (char c : Text)
    if (c != ' ' && c != ':')
      squeezed += (char)toupper((unsigned char)c);
  EXPECT_EQ(Text.find(kPassword), std::string::npos) << Text;
  EXPECT_EQ(Text.find(std::string(kKg.begin(), kKg.end())), std::string::npos) << Text;
  for (const auto &secret : Log.Secrets) {
    for (size_t at = 0; at + 4 <= secret.size(); at++) {
      const std::string plain = Hex(secret.data() + at, 4);
      ASSERT_EQ(squeezed.find(plain), std::string::npos) << "bytes " << plain << " of a secret in\n"
                                                         << Text;
    }
  }
}

struct Traced {
  DWORD Rc;
  std::vector<std::string> Lines;
  std::string Text;
  ResponderLog Log;
};

// The link every test of this file opens and closes.
LanLink g_link;

// A login to 127.0.0.1:Port, traced as the tool traces it.
LanSettings TracedLogin(uint16_t Port, const char *User, const char *Password, int Suite, BYTE Priv,
                        DWORD BoundMs = TEST_BOUND_MS) {
  LanSettings s = LoopbackLogin(Port, User, Password, Suite, Priv, BoundMs);
  s.Trace = TraceLanSession;
  s.TraceCtx = (void *)"lan";
  return s;
}

// A login traced; granted, one read in the session and the close. Gone:
// the responder has gone before the login (nothing listens at its port).
Traced Login(const ResponderConfig &Bmc, const char *User, const char *Password, int Suite,
             BYTE Priv, const std::vector<uint8_t> &Kg = {}, DWORD BoundMs = TEST_BOUND_MS,
             bool Gone = false) {
  std::unique_ptr<Responder> bmc(new Responder(Bmc));
  LanSettings s = TracedLogin(bmc->Port(), User, Password, Suite, Priv, BoundMs);
  s.Kg = Kg.empty() ? nullptr : Kg.data();
  s.KgLen = Kg.size();
  if (Gone)
    bmc.reset();
  testing::internal::CaptureStderr();
  Traced t;
  t.Rc = LanOpen(&g_link, &s);
  if (t.Rc == LAN_OK) {
    const BYTE rq[] = {0, 0, 0, 4};
    BYTE cc, ans[16];
    DWORD n = 0;
    LanExchange(&g_link, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n);
  }
  LanClose(&g_link);
  t.Text = testing::internal::GetCapturedStderr();
  for (const std::string &line : TraceLines(t.Text))
    t.Lines.push_back(SameConsole(line));
  if (bmc)
    t.Log = bmc->Log();
  return t;
}

std::string Joined(const std::vector<std::string> &Lines) {
  std::string text;
  for (const auto &l : Lines)
    text += l + "\n";
  return text;
}

// The lines every login over the responder begins with.
const char kAsk[] = "trace: lan -> Get Channel Authentication Capabilities";
const char kAskUserRest[] = ": channel 0x0E (this channel), privilege user (0x02), IPMI v2.0 data "
                            "asked";
const std::string kAskUser = std::string(kAsk) + kAskUserRest;
const char kAskOperator[] = "trace: lan -> Get Channel Authentication Capabilities: channel 0x0E "
                            "(this channel), privilege operator (0x03), IPMI v2.0 data asked";
const char kCapabilities[] =
    "trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 (ok): channel "
    "1, IPMI v2.0 (RMCP+) sessions offered, logins: none said, BMC key (Kg) not set";
const char kOpen17User[] =
    "trace: lan -> Open Session request: tag 0x02, privilege user (0x02), suite 17 "
    "(HMAC-SHA256, HMAC-SHA256-128, AES-CBC-128), console session 0xC0C0C0C0";
const char kOpen17Operator[] =
    "trace: lan -> Open Session request: tag 0x02, privilege operator (0x03), suite 17 "
    "(HMAC-SHA256, HMAC-SHA256-128, AES-CBC-128), console session 0xC0C0C0C0";
const char kOpened17[] = "trace: lan <- Open Session response: tag 0x02, status 0x00 (no "
                         "errors), privilege up to administrator (0x04), console session "
                         "0xC0C0C0C0, BMC session 0x0B0C0D0E, suite 17";
const char kRakp2Good[] = "trace: lan <- RAKP 2: tag 0x03, status 0x00 (no errors), console "
                          "session 0xC0C0C0C0, BMC random number (16 bytes, not shown), auth "
                          "code (32 bytes, not shown): it matches the password";
const char kRakp3Good[] = "trace: lan -> RAKP 3: tag 0x04, status 0x00 (no errors), BMC session "
                          "0x0B0C0D0E, auth code (32 bytes, not shown)";
const char kRakp4Good[] = "trace: lan <- RAKP 4: tag 0x04, status 0x00 (no errors), console "
                          "session 0xC0C0C0C0, integrity check value (16 bytes, not shown): it "
                          "matches, the session is open";
const char kSetOperator[] = "trace: lan -> Set Session Privilege Level: operator (0x03)";
const char kSetGranted[] =
    "trace: lan <- Set Session Privilege Level: completion code 0x00 (ok): operator (0x03)";
const char kClose[] = "trace: lan -> Close Session: BMC session 0x0B0C0D0E";
const char kClosed[] = "trace: lan <- Close Session: completion code 0x00 (ok)";

std::string Rakp1(const char *Priv, const std::string &User) {
  return std::string("trace: lan -> RAKP 1: tag 0x03, BMC session 0x0B0C0D0E, privilege ") + Priv +
         " by name only, " + User + ", console random number (16 bytes, not shown)";
}

TEST(LanTrace, EveryMessageOfTheSessionInOrder) {
  ResponderConfig plain, no17, user_only, other_bmc, keyed, silent, faults;
  plain.Password = no17.Password = user_only.Password = other_bmc.Password = keyed.Password =
      faults.Password = kPassword;
  no17.RefuseSuite17 = true;
  user_only.MaxPriv = IPMI_PRIV_USER;
  other_bmc.WrongRakp4 = true;
  keyed.Kg = kKg;
  keyed.Logins = 0x20 | 0x04 | 0x02; // a BMC key set; logins by name and as the null user
  silent.Silent = true;
  // The answer to Set Session Privilege Level is lost, and a copy with a
  // broken integrity code goes before each of the next two answers.
  faults.Drop = 1;
  faults.BadMac = 3;
  const std::string opUser = "user \"admin\"";
  const std::string dropBadMac =
      "not a packet this client takes: its integrity code does not match";
  struct Case {
    const char *Name;
    ResponderConfig Bmc;
    const char *User, *Password;
    int Suite;
    BYTE Priv;
    std::vector<uint8_t> Kg;
    DWORD Rc;
    std::vector<std::string> Want;
    bool Gone = false;
  } cases[] = {
      {"an operator login, suite 17, with its key",
       keyed,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_OPERATOR,
       kKg,
       LAN_OK,
       {kAskOperator,
        "trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 (ok): "
        "channel 1, IPMI v2.0 (RMCP+) sessions offered, logins: by user name and null user name, "
        "BMC key (Kg) set",
        kOpen17Operator, kOpened17, Rakp1("operator (0x03)", opUser), kRakp2Good, kRakp3Good,
        kRakp4Good, kSetOperator, kSetGranted, kClose, kClosed}},
      {"suite 17 refused, suite 3 taken; a user needs no Set Session Privilege Level",
       no17,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_OK,
       {kAskUser, kCapabilities, kOpen17User,
        "trace: lan <- Open Session response: tag 0x02, status 0x04 (invalid authentication "
        "algorithm): the suite is refused",
        "trace: lan -> Open Session request: tag 0x03, privilege user (0x02), suite 3 "
        "(HMAC-SHA1, HMAC-SHA1-96, AES-CBC-128), console session 0xC0C0C0C0",
        "trace: lan <- Open Session response: tag 0x03, status 0x00 (no errors), privilege up to "
        "administrator (0x04), console session 0xC0C0C0C0, BMC session 0x0B0C0D0E, suite 3",
        "trace: lan -> RAKP 1: tag 0x04, BMC session 0x0B0C0D0E, privilege user (0x02) by name "
        "only, user \"admin\", console random number (16 bytes, not shown)",
        "trace: lan <- RAKP 2: tag 0x04, status 0x00 (no errors), console session 0xC0C0C0C0, "
        "BMC random number (16 bytes, not shown), auth code (20 bytes, not shown): it matches "
        "the password",
        "trace: lan -> RAKP 3: tag 0x05, status 0x00 (no errors), BMC session 0x0B0C0D0E, auth "
        "code (20 bytes, not shown)",
        "trace: lan <- RAKP 4: tag 0x05, status 0x00 (no errors), console session 0xC0C0C0C0, "
        "integrity check value (12 bytes, not shown): it matches, the session is open",
        kClose, kClosed}},
      {"suite 17 asked for alone and refused",
       no17,
       "admin",
       kPassword,
       17,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, kCapabilities, kOpen17User,
        "trace: lan <- Open Session response: tag 0x02, status 0x04 (invalid authentication "
        "algorithm): the suite is refused"}},
      {"a wrong password",
       plain,
       "admin",
       "Wrong-pw",
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, kCapabilities, kOpen17User, kOpened17, Rakp1("user (0x02)", opUser),
        "trace: lan <- RAKP 2: tag 0x03, status 0x00 (no errors), console session 0xC0C0C0C0, "
        "BMC random number (16 bytes, not shown), auth code (32 bytes, not shown): it does not "
        "match: wrong password (or not the BMC asked for)",
        "trace: lan -> RAKP 3: tag 0x04, status 0x0F (invalid integrity check value), BMC "
        "session 0x0B0C0D0E: the BMC is told to drop the session (no answer awaited)"}},
      {"an unknown user",
       plain,
       "nobody",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, kCapabilities, kOpen17User, kOpened17, Rakp1("user (0x02)", "user \"nobody\""),
        "trace: lan <- RAKP 2: tag 0x03, status 0x0D (unauthorized name): the login is refused: "
        "unknown user name",
        "trace: lan -> RAKP 3: tag 0x04, status 0x02 (invalid session ID), BMC session "
        "0x0B0C0D0E: the BMC is told to drop the session (no answer awaited)"}},
      {"the null user, unknown to the BMC",
       plain,
       "",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, kCapabilities, kOpen17User, kOpened17, Rakp1("user (0x02)", "the null user"),
        "trace: lan <- RAKP 2: tag 0x03, status 0x0D (unauthorized name): the login is refused: "
        "unknown user name",
        "trace: lan -> RAKP 3: tag 0x04, status 0x02 (invalid session ID), BMC session "
        "0x0B0C0D0E: the BMC is told to drop the session (no answer awaited)"}},
      {"operator asked of an account that is a user",
       user_only,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_OPERATOR,
       {},
       LAN_ERROR,
       {kAskOperator, kCapabilities, kOpen17Operator,
        "trace: lan <- Open Session response: tag 0x02, status 0x00 (no errors), privilege up "
        "to user (0x02), console session 0xC0C0C0C0, BMC session 0x0B0C0D0E, suite 17",
        Rakp1("operator (0x03)", opUser),
        "trace: lan <- RAKP 2: tag 0x03, status 0x09 (invalid role): the login is refused: the "
        "account may not have the privilege asked",
        "trace: lan -> RAKP 3: tag 0x04, status 0x02 (invalid session ID), BMC session "
        "0x0B0C0D0E: the BMC is told to drop the session (no answer awaited)"}},
      {"not the BMC asked for",
       other_bmc,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, kCapabilities, kOpen17User, kOpened17, Rakp1("user (0x02)", opUser), kRakp2Good,
        kRakp3Good,
        "trace: lan <- RAKP 4: tag 0x04, status 0x00 (no errors), console session 0xC0C0C0C0, "
        "integrity check value (16 bytes, not shown): it does not match: wrong BMC key (Kg), "
        "or not the BMC asked for",
        kClose, kClosed}},
      {"silence",
       silent,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, std::string(kAsk) + " (resent, copy 2)" + kAskUserRest,
        std::string(kAsk) + " (resent, copy 3)" + kAskUserRest,
        std::string(kAsk) + " (resent, copy 4)" + kAskUserRest,
        "trace: lan <- Get Channel Authentication Capabilities: no answer within 0.8 seconds, 4 "
        "transmissions"}},
      {"nothing listens at the port",
       plain,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_USER,
       {},
       LAN_ERROR,
       {kAskUser, std::string(kAsk) + " (resent, copy 2)" + kAskUserRest,
        "trace: lan <- Get Channel Authentication Capabilities: no answer: the host says nothing "
        "listens at that port (ICMP port unreachable, twice)"},
       true},
      {"an answer lost, copies that fail their integrity check",
       faults,
       "admin",
       kPassword,
       -1,
       IPMI_PRIV_OPERATOR,
       {},
       LAN_OK,
       {kAskOperator, kCapabilities, kOpen17Operator, kOpened17, Rakp1("operator (0x03)", opUser),
        kRakp2Good, kRakp3Good, kRakp4Good, kSetOperator,
        "trace: lan -> Set Session Privilege Level (resent, copy 2): operator (0x03)",
        "trace: lan <- dropped while awaiting Set Session Privilege Level: " + dropBadMac,
        kSetGranted,
        // The read is the run's (the transport table traces it): only
        // what was dropped while it was awaited shows here.
        "trace: lan <- dropped while awaiting NetFn 0x0A cmd 0x11: " + dropBadMac, kClose,
        kClosed}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Traced t = Login(c.Bmc, c.User, c.Password, c.Suite, c.Priv, c.Kg, TEST_BOUND_MS, c.Gone);
    EXPECT_EQ(c.Rc, t.Rc);
    EXPECT_EQ(Joined(c.Want), Joined(t.Lines));
    // Nothing but trace lines: the session itself prints nothing.
    EXPECT_EQ((size_t)std::count(t.Text.begin(), t.Text.end(), '\n'), TraceLines(t.Text).size())
        << t.Text;
    ExpectNoSecret(t.Text, t.Log);
  }
}

// A BMC slow to answer each step of the login gets every message again: a
// session opened for each Open Session copy, a new random for each RAKP 1
// copy. With a wrong password, none of the RAKP 2s proves the password:
// each is dropped as such, and the wait's end says why.
TEST(LanTrace, CopiesOfTheLoginAndAWrongPassword) {
  const DWORD bound = 2000;
  ResponderConfig slow;
  slow.Password = kPassword;
  slow.SetupDelayMs = (int)(bound * 45 / 100);
  Traced t = Login(slow, "admin", "Wrong-pw", -1, IPMI_PRIV_USER, {}, bound);
  EXPECT_EQ((DWORD)LAN_ERROR, t.Rc);
  const std::string text = Joined(t.Lines);
  // In this order, each line whole (the tags depend on how many copies went).
  const char *const wants[] = {
      "trace: lan -> Open Session request \\(resent, copy 2\\): tag 0x02, privilege user "
      "\\(0x02\\), suite 17 .*",
      "trace: lan <- Open Session response: an answer to another copy of the request",
      // The session opened for that copy is dropped again.
      "trace: lan -> RAKP 3: tag 0x[0-9A-F]{2}, status 0x02 \\(invalid session ID\\), BMC session "
      "0x0B0C0D0F: the BMC is told to drop the session \\(no answer awaited\\)",
      "trace: lan -> RAKP 1 \\(resent, copy 2\\): tag 0x[0-9A-F]{2}, BMC session 0x0B0C0D0E, .*",
      "trace: lan <- dropped while awaiting RAKP 2: a RAKP 2 whose auth code does not match the "
      "password \\(an answer to another copy, or a wrong password\\)",
      "trace: lan <- RAKP 2: no answer within 2 seconds, 4 transmissions, [0-9]+ datagrams? "
      "dropped: no RAKP 2 whose auth code matches the password came: wrong password \\(or not "
      "the BMC asked for\\)",
      // And the session being set up is dropped.
      "trace: lan -> RAKP 3: tag 0x[0-9A-F]{2}, status 0x02 \\(invalid session ID\\), BMC session "
      "0x0B0C0D0E: the BMC is told to drop the session \\(no answer awaited\\)",
  };
  size_t at = 0;
  for (const char *want : wants) {
    const std::regex line(want);
    while (at < t.Lines.size() && !std::regex_match(t.Lines[at], line))
      at++;
    EXPECT_LT(at, t.Lines.size()) << want << "\nnot in order in\n" << text;
    at++;
  }
  ExpectNoSecret(t.Text, t.Log);
}

// A request to a controller behind the BMC: the answer of another
// controller is dropped, and shown so; Send Message's own answer, on the way
// to the controller's, is no drop.
TEST(LanTrace, ABridgedRequestShowsOnlyWhatWasDropped) {
  ResponderConfig c;
  c.Password = kPassword;
  c.SatelliteAddress = 0x30;
  c.BridgeStrayFrom = 0x32;
  Responder bmc(c);
  LanSettings s = TracedLogin(bmc.Port(), "admin", kPassword, -1, IPMI_PRIV_USER);
  testing::internal::CaptureStderr();
  DWORD rc = LanOpen(&g_link, &s);
  const std::string login = testing::internal::GetCapturedStderr();
  ASSERT_EQ((DWORD)LAN_OK, rc) << login;
  RmcpBridge b;
  memset(&b, 0, sizeof b);
  b.Address = 0x30;
  const BYTE rq[] = {0, 0x10, 0, 4};
  BYTE cc = 0xFF, ans[16];
  DWORD n = 0;
  testing::internal::CaptureStderr();
  rc = LanExchangeBridged(&g_link, &b, 0x0A, 0, 0x11, rq, sizeof rq, &cc, ans, sizeof ans, &n);
  LanClose(&g_link);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ((DWORD)LAN_OK, rc);
  EXPECT_EQ(1u, b.Dropped);
  EXPECT_EQ("trace: lan <- dropped while awaiting NetFn 0x0A cmd 0x11: not the answer awaited\n" +
                std::string(kClose) + "\n" + kClosed + "\n",
            text);
}

// The whole tool: the login's lines stand between the first request's
// line and its answer's, the close's after the last; a refused login ends
// that answer's line as a failure the BMC answered, not as no answer.
class LanTraceRun : public vtest::SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    lockDir_ = Path("locks");
    g_InterfaceLockDir = lockDir_.c_str();
  }
  void TearDown() override {
    unsetenv("IPMI_PASSWORD");
    g_InterfaceLockDir = nullptr;
    SimRun::TearDown();
  }
  std::string lockDir_;
};

TEST_F(LanTraceRun, TheLoginBetweenTheFirstRequestAndItsAnswer) {
  ResponderConfig cfg;
  cfg.Password = kPassword;
  struct Case {
    const char *Name, *User, *Password;
    int Status;
    std::vector<std::string> Heads; // the trace lines' beginnings, in order
  } cases[] = {
      {"granted",
       "admin",
       kPassword,
       0,
       {"trace: lan -> NetFn 0x0A LUN 0 cmd 0x10 Get FRU Inventory Area Info: 00",
        "trace: lan -> Get Channel Authentication Capabilities: ",
        "trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 (ok)",
        "trace: lan -> Open Session request: ", "trace: lan <- Open Session response: ",
        "trace: lan -> RAKP 1: ", "trace: lan <- RAKP 2: ", "trace: lan -> RAKP 3: ",
        "trace: lan <- RAKP 4: ", "trace: lan <- cmd 0x10 completion code 0x00 (ok): 00 01 00 in ",
        "trace: lan -> Close Session: ", "trace: lan <- Close Session: completion code 0x00"}},
      {"a wrong password",
       "admin",
       "Wrong-pw",
       1,
       {"trace: lan -> NetFn 0x0A LUN 0 cmd 0x10 Get FRU Inventory Area Info: 00",
        "trace: lan -> Get Channel Authentication Capabilities: ",
        "trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 (ok)",
        "trace: lan -> Open Session request: ", "trace: lan <- Open Session response: ",
        "trace: lan -> RAKP 1: ", "trace: lan <- RAKP 2: ", "trace: lan -> RAKP 3: ",
        "trace: lan <- failed: 127.0.0.1:PORT as \"admin\": the BMC refused the login: wrong "
        "password (or not the BMC asked for) in "}},
      {"an unknown user",
       "nobody",
       kPassword,
       1,
       {"trace: lan -> NetFn 0x0A LUN 0 cmd 0x10 Get FRU Inventory Area Info: 00",
        "trace: lan -> Get Channel Authentication Capabilities: ",
        "trace: lan <- Get Channel Authentication Capabilities: completion code 0x00 (ok)",
        "trace: lan -> Open Session request: ", "trace: lan <- Open Session response: ",
        "trace: lan -> RAKP 1: ",
        "trace: lan <- RAKP 2: tag 0x03, status 0x0D (unauthorized name): the login is refused: "
        "unknown user name",
        "trace: lan -> RAKP 3: ",
        "trace: lan <- failed: 127.0.0.1:PORT as \"nobody\": the BMC refused the login: unknown "
        "user name in "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Responder bmc(cfg);
    setenv("IPMI_PASSWORD", c.Password, 1);
    vtest::RunResult r =
        Run({"--lan", "127.0.0.1:" + std::to_string(bmc.Port()), "--user", c.User, "--trace"});
    EXPECT_EQ(c.Status, r.status) << r.err;
    const std::vector<std::string> lines = TraceLines(r.err);
    ASSERT_EQ(c.Heads.size(), lines.size()) << r.err;
    for (size_t k = 0; k < lines.size(); k++) {
      std::string head = c.Heads[k];
      const size_t port = head.find("PORT");
      if (port != std::string::npos)
        head.replace(port, 4, std::to_string(bmc.Port()));
      EXPECT_EQ(0u, lines[k].rfind(head, 0)) << lines[k];
    }
    EXPECT_EQ(r.err.find("trace: lan <- no answer"), std::string::npos) << r.err;
    ExpectNoSecret(r.err, bmc.Log());
  }
}

} // namespace
