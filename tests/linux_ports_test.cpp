// Which /proc/ioports entries keep the tool off the KCS ports.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/ioports.h"

namespace {

// As a machine whose firmware describes its BMC shows it, with ipmi_si loaded
// for the first KCS interface and not for the second.
const char *kIoports = "0000-0cf7 : PCI Bus 0000:00\n"
                       "  0000-001f : dma1\n"
                       "  0060-0060 : keyboard\n"
                       "  0ca2-0ca3 : IPI0001:00\n"
                       "    0ca2-0ca2 : IPMI Address 1\n"
                       "      0ca2-0ca2 : ipmi_si\n"
                       "    0ca3-0ca3 : IPMI Address 2\n"
                       "      0ca3-0ca3 : ipmi_si\n"
                       "  0cb2-0cb3 : IPI0001:01\n"
                       "    0cb2-0cb2 : IPMI Address 1\n"
                       "    0cb3-0cb3 : IPMI Address 2\n"
                       "  0cf0-0cf1 : pnp 00:05\n"
                       "  0d00-0d0f : parport0\n"
                       "0cf8-0cff : PCI conf1\n"
                       "0d10-ffff : PCI Bus 0000:00\n";

TEST(LinuxPorts, ClaimsAreFoundBusWindowsIgnored) {
  struct Case {
    const char *text;
    WORD port;
    const char *owner; // nullptr: free
  };
  const Case cases[] = {
      {kIoports, 0xCA2, "ipmi_si"},
      {kIoports, 0xCA3, "ipmi_si"},
      {kIoports, 0xCA4, nullptr}, // inside the bus window only
      {kIoports, 0xE000, nullptr},
      {kIoports, 0xCB2, nullptr}, // described by the firmware, no driver
      {kIoports, 0xCB3, nullptr},
      {kIoports, 0x0CF0, nullptr}, // a PnP reservation
      {kIoports, 0x0D04, "parport0"},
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
  EXPECT_STREQ(error.region, "0ca2-0ca2");
}

} // namespace
