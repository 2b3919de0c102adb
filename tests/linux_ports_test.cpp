// Which /proc/ioports entries keep the tool off the KCS ports.
#include <gtest/gtest.h>

#include <string>

#include "platform/port_io.h"

namespace {

const char *kIoports = "0000-0cf7 : PCI Bus 0000:00\n"
                       "  0000-001f : dma1\n"
                       "  0060-0060 : keyboard\n"
                       "  0ca2-0ca3 : IPI0001:00\n"
                       "    0ca2-0ca3 : ipmi_si\n"
                       "  0cf0-0cf1 : pnp 00:05\n"
                       "0cf8-0cff : PCI conf1\n"
                       "0d00-ffff : PCI Bus 0000:00\n";

TEST(LinuxPorts, ClaimsAreFoundBusWindowsIgnored) {
  struct Case {
    const char *text;
    WORD port;
    const char *owner; // nullptr: free
  };
  const Case cases[] = {
      {kIoports, 0xCA2, "ipmi_si"},
      {kIoports, 0xCA3, "ipmi_si"},
      {kIoports, 0xCA4, nullptr},         // inside the bus window only
      {kIoports, 0xE000, nullptr},
      {kIoports, 0x0CF0, "pnp 00:05"},
      {"0ca2-0ca3 : ipmi_si", 0xCA3, "ipmi_si"}, // no trailing newline
      {"0000-0000 : PCI Bus 0000:00\n  0000-0000 : ipmi_si\n", 0xCA2, nullptr}, // hidden addresses
      {"", 0xCA2, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " in " + c.text);
    PortAccessError_T error{};
    bool claimed = FindIoportsClaim(c.text, c.port, &error);
    EXPECT_EQ(claimed, c.owner != nullptr);
    if (c.owner != nullptr) {
      EXPECT_STREQ(error.owner, c.owner);
      EXPECT_EQ(error.port, c.port);
    }
  }
  PortAccessError_T error{};
  ASSERT_TRUE(FindIoportsClaim(kIoports, 0xCA2, &error));
  EXPECT_STREQ(error.region, "0ca2-0ca3");
}

} // namespace
