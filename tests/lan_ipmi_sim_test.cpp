// The network transport against OpenIPMI's ipmi_sim, a BMC nobody here
// wrote. e2e/lan/run_sim_test.py starts the BMC and runs this program with
// VUDARIDO_LAN_SIM=PORT (its users: admin/adminpw, operator/operpw,
// viewer/userpw; FRU device 0 backed by a file).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "lan_settings.h"
#include "transports/lan/lan_transport.h"

namespace {

// The link every test of this file opens and closes.
LanLink g_link;

// 0 stands for "no simulator": it comes from an unset variable and also from text that atoi cannot
// read as a number.
uint16_t SimPort() {
  const char *p = getenv("VUDARIDO_LAN_SIM");
  return p != nullptr ? (uint16_t)atoi(p) : 0;
}

LanSettings Login(const char *User, const char *Password, BYTE Priv, uint16_t Port = SimPort()) {
  return LoopbackLogin(Port, User, Password, -1, Priv, 0);
}

// Streamed into assertions, it runs only when one fails, so it must read g_link before another
// call changes the failure kept there.
std::string Reason() {
  char line[256];
  LanFormatFailure(LanLastFailure(&g_link), line, sizeof line);
  return line;
}

// Rc tells whether the exchange itself worked, Cc is the BMC's completion code. A refused command
// can have Rc LAN_OK and a nonzero Cc, so the tests look at both.
struct Answer {
  DWORD Rc;
  BYTE Cc;
  std::vector<BYTE> Data;
};
// Needs an open g_link. Cc starts as 0xFF so that an exchange that sets no code cannot pass for
// success, which is 0; Data stays empty unless the exchange returns LAN_OK.
Answer Fru(BYTE Cmd, std::vector<BYTE> Rq) {
  Answer a{0, 0xFF, {}};
  BYTE buf[300];
  DWORD n = 0;
  // NetFn 0x0A is IPMI Storage; within it 0x10 asks for the FRU area's size, 0x11 reads and 0x12
  // writes.
  a.Rc =
      LanExchange(&g_link, 0x0A, 0, Cmd, Rq.data(), (DWORD)Rq.size(), &a.Cc, buf, sizeof buf, &n);
  if (a.Rc == LAN_OK)
    a.Data.assign(buf, buf + n);
  return a;
}

class IpmiSim : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no login is tried without a simulator.
    if (SimPort() == 0)
      GTEST_SKIP() << "VUDARIDO_LAN_SIM is not set";
  }
};

TEST_F(IpmiSim, AdminReadsAndOperatorWritesTheFru) {
  LanSettings s = Login("admin", "adminpw", IPMI_PRIV_USER);
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  Answer info = Fru(0x10, {0});
  ASSERT_EQ((DWORD)LAN_OK, info.Rc);
  ASSERT_EQ(0, info.Cc);
  ASSERT_EQ(3u, info.Data.size());
  // The size comes low byte first: 0x00, 0x08 would mean 0x0800, 2048 bytes.
  const size_t size = info.Data[0] | info.Data[1] << 8;
  ASSERT_GE(size, 64u);
  std::vector<BYTE> image;
  for (size_t off = 0; off < size; off += 16) {
    Answer r = Fru(0x11, {0, (BYTE)off, (BYTE)(off >> 8), 16});
    ASSERT_EQ((DWORD)LAN_OK, r.Rc);
    ASSERT_EQ(0, r.Cc) << off;
    // A read answer starts with the count of bytes returned, so 16 bytes arrive as 17; the count
    // is dropped before the data joins the image.
    ASSERT_EQ(17u, r.Data.size());
    image.insert(image.end(), r.Data.begin() + 1, r.Data.end());
  }
  // The operator's login uses the same g_link, so this session has to end first.
  LanClose(&g_link);

  // The operator account writes 8 bytes at 0x40 and reads them back.
  s = Login("operator", "operpw", IPMI_PRIV_OPERATOR);
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  std::vector<BYTE> wr = {0, 0x40, 0};
  // XOR with a nonzero value changes every byte (0x00 becomes 0xA5), so a write that did nothing
  // would fail the read-back.
  for (int i = 0; i < 8; i++)
    wr.push_back((BYTE)(image[0x40 + i] ^ 0xA5));
  Answer w = Fru(0x12, wr);
  ASSERT_EQ((DWORD)LAN_OK, w.Rc);
  EXPECT_EQ(0, w.Cc);
  // The write answers with the number of bytes written.
  EXPECT_EQ(std::vector<BYTE>({8}), w.Data);
  Answer r = Fru(0x11, {0, 0x40, 0, 8});
  ASSERT_EQ(0, r.Cc);
  EXPECT_EQ(std::vector<BYTE>(wr.begin() + 3, wr.end()),
            std::vector<BYTE>(r.Data.begin() + 1, r.Data.end()));
  // Put the bytes back.
  std::vector<BYTE> back = {0, 0x40, 0};
  // image was read before the write, so it still has the old contents.
  back.insert(back.end(), image.begin() + 0x40, image.begin() + 0x48);
  EXPECT_EQ(0, Fru(0x12, back).Cc);
  LanClose(&g_link);
}

TEST_F(IpmiSim, AUserLevelSessionMayReadButNotWrite) {
  LanSettings s = Login("viewer", "userpw", IPMI_PRIV_USER);
  ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
  Answer r16 = Fru(0x11, {0, 0, 0, 16});
  ASSERT_EQ(0, r16.Cc);
  // Larger reads give the same bytes, or a code the save halves its read
  // size on.
  for (BYTE count : {32, 64, 128, 200}) {
    SCOPED_TRACE(count);
    Answer r = Fru(0x11, {0, 0, 0, count});
    ASSERT_EQ((DWORD)LAN_OK, r.Rc);
    printf("ipmi_sim: Read FRU Data of %u bytes: completion code 0x%02X, %zu data bytes\n", count,
           r.Cc, r.Data.size());
    if (r.Cc == 0) {
      // 1u makes the sum unsigned int, so a count of 200 gives 201 and nothing wraps at a BYTE.
      ASSERT_EQ(count + 1u, r.Data.size());
      // Only 16 bytes are compared, as r16 holds no more; both ranges skip the count byte.
      EXPECT_EQ(std::vector<BYTE>(r16.Data.begin() + 1, r16.Data.end()),
                std::vector<BYTE>(r.Data.begin() + 1, r.Data.begin() + 17));
    } else {
      // These codes reject the length asked for: request length invalid, length limit exceeded,
      // and requested number of bytes cannot be returned.
      EXPECT_TRUE(r.Cc == 0xC7 || r.Cc == 0xC8 || r.Cc == 0xCA) << (int)r.Cc;
    }
  }
  Answer w = Fru(0x12, {0, 0x40, 0, r16.Data[1]});
  ASSERT_EQ((DWORD)LAN_OK, w.Rc);
  // 0xD4 is IPMI's insufficient privilege. The BMC did answer, so Rc is LAN_OK, yet the link still
  // records the reason.
  EXPECT_EQ(0xD4, w.Cc);
  EXPECT_EQ(LAN_REASON_PRIVILEGE, LanLastFailure(&g_link)->Reason);
  LanClose(&g_link);
}

TEST_F(IpmiSim, LoginFailures) {
  // The second case pairs an unknown name with a password valid for admin, so the name alone is at
  // fault and the two reasons must stay distinct.
  struct Case {
    const char *User, *Password;
    LanReason Want;
  } cases[] = {
      {"admin", "wrong", LAN_REASON_WRONG_PASSWORD},
      {"nobody", "adminpw", LAN_REASON_UNKNOWN_USER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.User);
    LanSettings s = Login(c.User, c.Password, IPMI_PRIV_USER);
    EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
    EXPECT_EQ(c.Want, LanLastFailure(&g_link)->Reason) << Reason();
  }
}

TEST_F(IpmiSim, NothingListensIsABoundedFailure) {
  // The account is a valid one, so only the port, one above the simulator's, can make the login
  // fail.
  LanSettings s = Login("admin", "adminpw", IPMI_PRIV_USER, (uint16_t)(SimPort() + 1));
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  EXPECT_EQ((DWORD)LAN_ERROR, LanOpen(&g_link, &s));
  clock_gettime(CLOCK_MONOTONIC, &t1);
  EXPECT_EQ(LAN_REASON_NO_ANSWER, LanLastFailure(&g_link)->Reason);
  // Only whole seconds are compared. From 10.9 to 16.1 counts as 6 and passes, from 10.9 to 17.1
  // counts as 7 and fails; any run that passes took under 7 seconds.
  EXPECT_LT(t1.tv_sec - t0.tv_sec, 7);
}

// A BMC has a limited number of session slots, so sessions that LanClose left open there would
// pile up over 80 rounds and could make a later LanOpen fail.
TEST_F(IpmiSim, ManySessionsInARowAreClosed) {
  for (int i = 0; i < 80; i++) {
    SCOPED_TRACE(i);
    LanSettings s = Login("admin", "adminpw", IPMI_PRIV_USER);
    ASSERT_EQ((DWORD)LAN_OK, LanOpen(&g_link, &s)) << Reason();
    // One command per round shows that the session works, not just that the login was accepted.
    ASSERT_EQ(0, Fru(0x10, {0}).Cc);
    LanClose(&g_link);
  }
}

} // namespace
