// Whole runs of --list and --all against the simulated BMC's SDR repository
// (src/sim/sim_sdr.h): the devices its locators name, each read once; the
// repository's faults (a reservation cancelled mid-record, a chain that
// loops, a record longer than the BMC serves, none at all); a device that
// cannot be read among those that can; the command lines refused.
#include <sstream>

#include "run_fixture.h"

using namespace vtest;

namespace {

constexpr uint8_t kGetSdrRepositoryInfo = 0x20;
constexpr uint8_t kReserveSdrRepository = 0x22;
constexpr uint8_t kGetSdr = 0x23;
constexpr uint8_t kGetFruInventoryAreaInfo = 0x10;
constexpr uint8_t kFruLocator = 0x11;

Bytes Sample() { return ReadFile(std::string(VUDARIDO_SOURCE_DIR) + "/samples/sample-fru.bin"); }

class BoxRun : public SimRun {
protected:
  void SetUp() override {
    SimRun::SetUp();
    areas = {Sample(), Pattern(256, 1), Pattern(128, 2)};
    sim::FillSampleBox(bmc, areas);
  }

  size_t Served(uint8_t cmd) const {
    size_t n = 0;
    for (const auto &c : bmc.Commands())
      n += c.netFn == kNetFnStorage && c.cmd == cmd;
    return n;
  }
  // (record ID, offset) of each Get SDR, in order.
  std::vector<std::pair<unsigned, unsigned>> SdrReads() const {
    std::vector<std::pair<unsigned, unsigned>> reads;
    for (const auto &c : bmc.Commands())
      if (c.cmd == kGetSdr && c.request.size() >= 6)
        reads.push_back({unsigned(c.request[2] | (c.request[3] << 8)), c.request[4]});
    return reads;
  }
  // The lines of the list's table on standard output (after its heading).
  static std::vector<std::string> Table(const std::string &out) {
    std::vector<std::string> rows;
    std::istringstream in(out);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
      if (inTable)
        rows.push_back(line);
      inTable = inTable || line.rfind("  ADDR", 0) == 0;
    }
    return rows;
  }

  std::vector<Bytes> areas;
};

// The list: the BMC's device 0 first (named by its MC locator, listed once),
// then each FRU locator's device in the repository's order, the physical
// one listed but not read. Each record's header is read once, and each
// locator's body once; no area is read.
TEST_F(BoxRun, ListNamesEveryDeviceOnceReadingEachRecordOnce) {
  RunResult r = Run({"--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  FRU Devices: 4 (SDR repository: 4 records)\n"), std::string::npos)
      << r.out;
  std::vector<std::string> rows = Table(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0], "  20h   0   0   7.1     BMC               512 bytes");
  EXPECT_EQ(rows[1], "  20h   0   1   10.1    PSU 1             256 bytes");
  EXPECT_EQ(rows[2], "  20h   0   2   10.2    PSU 2             128 bytes");
  EXPECT_EQ(rows[3].rfind("  20h   0   -   32.1    DIMM A1           not read: a physical FRU "
                          "device (slave address A0h on private bus 1",
                          0),
            0u)
      << rows[3];
  EXPECT_EQ(Served(kGetSdrRepositoryInfo), 1u);
  EXPECT_EQ(Served(kReserveSdrRepository), 1u);
  std::vector<std::pair<unsigned, unsigned>> expected;
  for (unsigned id = 1; id <= 4; id++) {
    expected.push_back({id == 1 ? 0u : id, 0u}); // the first is asked for as 0000h
    expected.push_back({id, 5u});
  }
  EXPECT_EQ(SdrReads(), expected);
  EXPECT_EQ(Served(kGetFruInventoryAreaInfo), 3u);
  EXPECT_EQ(CommandCount(kReadFruData), 0u);
  EXPECT_EQ(r.err, "");
}

// A BMC without a repository (0xC1) has its device 0 only, and the list
// says so.
TEST_F(BoxRun, NoRepositoryListsDeviceZeroAlone) {
  bmc.sdr.present = false;
  RunResult r = Run({"--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  FRU Devices: 1 (the BMC has no SDR repository: its FRU device 0 only)"),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Table(r.out).size(), 1u) << r.out;
  EXPECT_EQ(Table(r.out)[0], "  20h   0   0   0.0     -                 512 bytes");
  EXPECT_EQ(Served(kGetSdr), 0u);
}

// The repository's faults: each ends the walk where it can go no further
// (with a reason, exit status 1, the devices found before it listed) or is
// got over (the reservation renewed, the piece shrunk) with the list whole.
TEST_F(BoxRun, RepositoryFaults) {
  struct Case {
    const char *name;
    std::function<void(sim::SimBmc &)> arrange;
    int status;
    size_t rows;        // devices listed
    const char *reason; // in standard error ("" for none)
    size_t reserves;
  };
  const Case cases[] = {
      // The reservation is cancelled just before the body of record 2 is
      // read: the record is read again from its header under a new one.
      {"reservation cancelled mid-record",
       [](sim::SimBmc &b) {
         b.onServed = [&b](int n) {
           if (n == 4) // Info, Reserve, header 1, body 1, header 2 (0-based 4)
             b.sdr.Cancel();
         };
       },
       0, 4, "", 2},
      {"reservation cancelled every time",
       [](sim::SimBmc &b) {
         b.onServed = [&b](int n) {
           if (n >= 4)
             b.sdr.Cancel();
         };
       },
       1, 1, "the BMC cancelled the reservation 4 times", 4},
      {"chain loops back",
       [](sim::SimBmc &b) {
         b.faults.sdrNext = {{3, 2}};
       },
       1, 3, "SDR record 0x0003 names record 0x0002 as the next, which was read already", 1},
      {"record names itself",
       [](sim::SimBmc &b) {
         b.faults.sdrNext = {{2, 2}};
       },
       1, 2, "SDR record 0x0002 names record 0x0002 as the next", 1},
      {"record longer than the BMC serves", [](sim::SimBmc &b) { b.sdr.records[2][4] = 60; }, 1, 2,
       "SDR record 0x0003: its length (60 bytes) does not hold a device locator, or the BMC "
       "serves less",
       1},
      {"locator too short for its fields",
       [](sim::SimBmc &b) {
         b.sdr.records[1][4] = 6;
         b.sdr.records[1].resize(11);
       },
       1, 1, "SDR record 0x0002: its length (6 bytes)", 1},
      {"small pieces", [](sim::SimBmc &b) { b.sdr.maxPiece = 4; }, 0, 4, "", 1},
      {"no reservations", [](sim::SimBmc &b) { b.sdr.reserveSupported = false; }, 0, 4, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreshBmc();
    sim::FillSampleBox(bmc, areas);
    c.arrange(bmc);
    RunResult r = Run({"--list"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Table(r.out).size(), c.rows) << r.out;
    if (c.reason[0] != 0)
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
    EXPECT_EQ(Served(kReserveSdrRepository), c.reserves);
    EXPECT_LE(Served(kGetSdr), 100u); // bounded, whatever the fault
    bmc.onServed = nullptr;
  }
}

// --all -o DIR/: one backup per readable device, named after its controller
// and device ID, equal to its area; a device that fails (named by a FRU
// locator, absent from the BMC) does not stop the ones after it, and the
// exit status says not all succeeded.
TEST_F(BoxRun, AllSavesEachDeviceAndGoesOnPastOneThatFails) {
  sim::FillSampleBox(bmc, areas);
  bmc.sdr.records.insert(bmc.sdr.records.begin() + 1, bmc.sdr.records[1]);
  bmc.sdr.records[1][0] = 9; // record 9: device 5, which the BMC does not have
  bmc.sdr.records[1][6] = 5;
  std::string dir = Path("backup") + "/";
  std::filesystem::create_directory(Path("backup"));
  RunResult r = Run({"--all", "-o", dir});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(ReadFile(dir + "fru-20-00.bin"), areas[0]);
  EXPECT_EQ(ReadFile(dir + "fru-20-01.bin"), areas[1]);
  EXPECT_EQ(ReadFile(dir + "fru-20-02.bin"), areas[2]);
  EXPECT_FALSE(std::filesystem::exists(dir + "fru-20-05.bin"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("backup")),
                          std::filesystem::directory_iterator()),
            3);
  EXPECT_NE(r.err.find("Get FRU Inventory Area Info for FRU device 0x05: the BMC answered "
                       "completion code 0xCC"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("  FRU Devices Read: 3 of 4\n"), std::string::npos) << r.out;
  size_t saved = 0;
  for (size_t at = r.out.find(kSaved); at != std::string::npos; at = r.out.find(kSaved, at + 1))
    saved++;
  EXPECT_EQ(saved, 3u) << r.out;
  EXPECT_NE(r.out.find(kQueryFailed), std::string::npos) << r.out;
}

// Each backup is stored as -o stores one: an old file of that name is
// replaced whole; one that cannot be stored (a directory holds its name) is
// that device's failure, with its reason and its error line, and the others
// are stored all the same.
TEST_F(BoxRun, AllBackupsReplaceOldOnesAndAStoreThatFailsStopsNoOther) {
  std::filesystem::create_directories(Path("b/fru-20-01.bin"));
  WriteFile(Path("b/fru-20-02.bin"), Bytes(4000, 0x55));
  RunResult r = Run({"--all", "-o", Path("b") + "/", "--verify"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(CommandCount(kReadFruData), 2u * (8 + 4 + 2)); // --verify: each area read twice
  EXPECT_EQ(ReadFile(Path("b/fru-20-00.bin")), areas[0]);
  EXPECT_TRUE(std::filesystem::is_directory(Path("b/fru-20-01.bin")));
  EXPECT_EQ(ReadFile(Path("b/fru-20-02.bin")), areas[2]);
  EXPECT_NE(r.out.find(kSaveFailed), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("fru-20-01.bin"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("  FRU Devices Read: 2 of 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("b")),
                          std::filesystem::directory_iterator()),
            3); // no temporary file left
}

// --all --json: one document with every device, the readable ones with the
// FRU keys of their areas, the physical one with its reason; the list's
// lines stay off standard output.
TEST_F(BoxRun, AllJsonHoldsEveryDevice) {
  RunResult r = Run({"--all", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(
      r.out.rfind("{\n  \"sdr\": {\"repository\": true, \"complete\": true, \"records\": 4", 0), 0u)
      << r.out;
  EXPECT_EQ(r.out.find("FRU Devices"), std::string::npos);
  EXPECT_NE(
      r.out.find("\"name\": \"BMC\", \"entity\": {\"id\": 7, \"instance\": 1}, \"record\": "
                 "\"mc_locator\", \"record_id\": 1, \"area_size\": 512, \"state\": \"read\","),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"value\": \"Example Board\""), std::string::npos);
  EXPECT_NE(r.out.find("\"logical\": false, \"slave_address\": 160, \"private_bus\": 1, \"name\": "
                       "\"DIMM A1\""),
            std::string::npos);
  EXPECT_NE(r.out.find("\"state\": \"not_readable\", \"reason\": \"a physical FRU device"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n  \"run\": {\n    \"exit_status\": 0"), std::string::npos);
  EXPECT_EQ(CommandCount(kReadFruData), 8u + 4u + 2u); // each area once, in pieces of 64
}

// --all --print: each device's fields under a heading naming it.
TEST_F(BoxRun, AllPrintHeadsEachDevice) {
  RunResult r = Run({"--all", "--print"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t bmc0 = r.out.find("  FRU Device 0 at 20h channel 0: BMC (entity 7.1)\n");
  size_t psu1 = r.out.find("  FRU Device 1 at 20h channel 0: PSU 1 (entity 10.1)\n");
  size_t board = r.out.find("Example Board");
  ASSERT_NE(bmc0, std::string::npos) << r.out;
  ASSERT_NE(psu1, std::string::npos);
  EXPECT_TRUE(bmc0 < board && board < psu1) << r.out;
  EXPECT_NE(r.out.find("  FRU Device at slave address A0h behind 20h channel 0: DIMM A1"),
            std::string::npos);
}

// A controller behind the BMC (30h on the primary IPMB, named by an MC
// locator and a FRU locator) is read through the bridge: its devices are
// listed with their own sizes, saved with their own bytes, and the MC locator
// and a FRU locator for the same device 0 make one device.
TEST_F(BoxRun, DevicesBehindTheBmcThroughTheBridge) {
  constexpr uint8_t kSatellite = 0x30, kMcLocator = 0x12;
  sim::DeviceTable &satellite = bmc.SatelliteDevices(kSatellite);
  satellite[0] = Pattern(96, 7);
  satellite[1] = Pattern(200, 8);
  bmc.sdr.Add(kMcLocator, sim::McLocatorBody(kSatellite, 0, 0x29, 0x0F, 1, "Backplane MC"));
  bmc.sdr.Add(kFruLocator, sim::FruLocatorBody(kSatellite, 0, true, 0, 0x0F, 1, "Backplane FRU"));
  bmc.sdr.Add(kFruLocator, sim::FruLocatorBody(kSatellite, 1, true, 0, 0x1E, 1, "Fan Tray"));
  RunResult r = Run({"--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = Table(r.out);
  ASSERT_EQ(rows.size(), 6u) << r.out;
  EXPECT_EQ(rows[4], "  30h   0   0   15.1    Backplane MC      96 bytes");
  EXPECT_EQ(rows[5], "  30h   0   1   30.1    Fan Tray          200 bytes");

  std::filesystem::create_directory(Path("b"));
  r = Run({"--all", "-o", Path("b")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("b") + "/fru-30-00.bin"), satellite[0]);
  EXPECT_EQ(ReadFile(Path("b") + "/fru-30-01.bin"), satellite[1]);
  EXPECT_EQ(ReadFile(Path("b") + "/fru-20-00.bin"), areas[0]);
}

// What --list and --all refuse before anything is sent.
TEST_F(BoxRun, CommandLinesRefused) {
  std::filesystem::create_directory(Path("d"));
  WriteFile(Path("img.bin"), Sample());
  struct Case {
    std::vector<std::string> args;
    const char *misused;
    const char *reason;
  } cases[] = {
      {{"--list", "-d", "1"}, "-d", "-d cannot go with --list"},
      {{"--all", "-t", "30"}, "-t", "-t cannot go with --all"},
      {{"--all", "-i", Path("img.bin")}, "-i", "-i cannot go with --all"},
      {{"--all", "--set", "board.serial=X"}, "--set", "--set cannot go with --all"},
      {{"--list", "--all"}, "--all", "--all cannot go with --list"},
      {{"--list", "-o", Path("d") + "/"}, "-o", "-o cannot go with --list, which reads no area"},
      {{"--all", "-o", Path("file.bin")}, "-o", "--all saves one file per device into a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    bmc.ClearLog();
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(MisuseLine(c.misused)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(bmc.Commands().empty());
  }
  // An existing directory needs no slash.
  RunResult r = Run({"--all", "-o", Path("d")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("d") + "/fru-20-02.bin"), areas[2]);
}

} // namespace
