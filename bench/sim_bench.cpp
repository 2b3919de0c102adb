// What a full save (-o) and a full update (-i) cost on the simulated BMC.
//
// For areas of 1024, 8192 and 65535 bytes, whole runs of the tool
// (VudaridoMain, the same entry point as the program's main) go against the
// simulated BMC, and the table shows:
//   - the requests sent (the Get FRU Inventory Area Info query included);
//   - the port accesses per request and per FRU byte, and the clock readings
//     per request, counted from the simulator's log of every access;
//   - beside them, what the KCS exchange needs for the same requests, worked
//     out here from the frame lengths alone (RequestFrames below), in two
//     ways: the design's sequence (every wait, state test and OBF test a
//     fresh status read; one clock reading to start each wait) and the
//     fewest accesses the KCS protocol allows (one status read serving the
//     wait, the state test and the OBF test together);
//   - the CPU time per request of the tool's own code, outside the BMC.
//
// How that CPU time is had: the count run's log holds every value the BMC
// gave. The timed runs replay it: a back end that hands out the logged read
// values in order, checks every write against the log and answers the clock
// with a constant (no wait of these runs ever polls twice, so no time-out
// test is reached). The replay's own cost, timed alone over the same
// accesses, is taken off. The run against the simulator itself is timed too,
// which gives the simulator's share.
//
//   sim_bench [--repeat N] [--sizes 1024,8192,65535]
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/VUDARIDO.h"
#include "platform/backend.h"
#include "sim_faults.h"

namespace {

// ---------------------------------------------------------------------------
// The KCS exchange worked out from frame lengths (IPMI 2.0, KCS interface).

constexpr int kPiece = 64; // the most one Read or Write FRU Data request moves

struct Cost {
  double statusReads = 0, dataReads = 0, dataWrites = 0, commandWrites = 0, clockReads = 0;
  double Accesses() const { return statusReads + dataReads + dataWrites + commandWrites; }
  Cost &operator+=(const Cost &o) {
    statusReads += o.statusReads;
    dataReads += o.dataReads;
    dataWrites += o.dataWrites;
    commandWrites += o.commandWrites;
    clockReads += o.clockReads;
    return *this;
  }
};

// One request of L frame bytes answered by A frame bytes, when every wait's
// condition already holds at its first status read and no byte is pending in
// the output register during the write phase (so no OBF clear drains one).
//
// The design's sequence:
//   write phase: wait IBF, clear OBF, WRITE_START; wait IBF, state test,
//   clear OBF; for each of the first L-1 bytes: the byte, wait IBF, state
//   test, clear OBF; WRITE_END, wait IBF, state test, clear OBF; last byte.
//   read phase: for each answer byte: wait IBF, state test, wait OBF, read
//   the byte, write READ; to close: wait IBF, state test, wait OBF, read the
//   dummy byte.
Cost DesignRequest(int L, int A) {
  Cost c;
  c.statusReads = 2 + 3 + 3.0 * (L - 1) + 3 + 3.0 * (A + 1);
  c.commandWrites = 2;
  c.dataWrites = L + A;
  c.dataReads = A + 1;
  c.clockReads = (L + 2) + 2.0 * (A + 1); // one to start each wait
  return c;
}

// The protocol's minimum: each wait's status read also serves the state
// test and the OBF test (OBF comes with READ_STATE, and shows a pending byte
// in the write phase).
Cost MinimumRequest(int L, int A) {
  Cost c;
  c.statusReads = (L + 2) + (A + 1);
  c.commandWrites = 2;
  c.dataWrites = L + A;
  c.dataReads = A + 1;
  c.clockReads = (L + 2) + (A + 1);
  return c;
}

// Frame lengths: NetFn/LUN and command, then the request data; the answer
// adds the completion code.
struct Frames {
  int request, answer;
};
constexpr Frames kQuery = {2 + 1, 3 + 3};                   // device; size LSB/MSB, access
Frames ReadFrames(int n) { return {2 + 4, 3 + 1 + n}; }     // device, offset, count; count, data
Frames WriteFrames(int n) { return {2 + 3 + n, 3 + 1}; }   // device, offset, data; count

// The requests of a whole run over an area of `size` bytes: the query, then
// pieces of 64 bytes from offset 0 and a shorter last one.
std::vector<Frames> RunFrames(int size, bool save) {
  std::vector<Frames> frames{kQuery};
  for (int offset = 0; offset < size; offset += kPiece) {
    int n = std::min(kPiece, size - offset);
    frames.push_back(save ? ReadFrames(n) : WriteFrames(n));
  }
  return frames;
}

Cost Total(const std::vector<Frames> &frames, Cost (*perRequest)(int, int)) {
  Cost total;
  for (const Frames &f : frames)
    total += perRequest(f.request, f.answer);
  return total;
}

// ---------------------------------------------------------------------------
// Running the tool.

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr)
    return bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The tool prints its banner and result lines; the runs send them to
// /dev/null and the table goes to the original standard output.
class QuietStdout {
public:
  QuietStdout() {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

private:
  int saved_;
};

int RunTool(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  QuietStdout quiet;
  return VudaridoMain(static_cast<int>(args.size()), argv.data());
}

// --- the replay back end ---

struct Replay {
  std::vector<sim::PortEvent> reads, writes;
  size_t nextRead = 0, nextWrite = 0;
  bool strayed = false; // an access that the log does not have at that point
};
Replay g_replay;

BYTE ReplayRead8(WORD port) {
  Replay &r = g_replay;
  if (r.nextRead >= r.reads.size() || r.reads[r.nextRead].port != port) {
    r.strayed = true;
    return 0xFF;
  }
  return r.reads[r.nextRead++].value;
}
void ReplayWrite8(WORD port, BYTE value) {
  Replay &r = g_replay;
  if (r.nextWrite >= r.writes.size() || r.writes[r.nextWrite].port != port ||
      r.writes[r.nextWrite].value != value) {
    r.strayed = true;
    return;
  }
  r.nextWrite++;
}
DWORD ReplaySec() { return 0; }
INT16 ReplayAcquire(WORD, WORD, PortAccessError_T *) { return PORT_ACCESS_OK; }
const PlatformBackend_T kReplayBackend = {ReplayRead8, ReplayWrite8, ReplaySec, ReplayAcquire};

// The replay back end's own cost for one run: the same reads, writes and
// clock readings, called through the back end record as the tool calls them.
double ReplayOwnCost(uint64_t clockReads) {
  g_replay.nextRead = g_replay.nextWrite = 0;
  const PlatformBackend_T *volatile backend = &kReplayBackend;
  double start = CpuSeconds();
  unsigned sink = 0;
  for (const auto &e : g_replay.reads)
    sink += backend->read8(e.port);
  for (const auto &e : g_replay.writes)
    backend->write8(e.port, e.value);
  for (uint64_t i = 0; i < clockReads; i++)
    sink += backend->sec();
  double spent = CpuSeconds() - start;
  __asm__ volatile("" : : "r"(sink)); // keeps the reads from being optimised away
  return spent;
}

// ---------------------------------------------------------------------------

struct Row {
  int size;
  bool save;
  size_t requests = 0;
  Cost measured, design, minimum;
  double toolUs = 0, simUs = 0; // CPU time per request
};

bool Fail(const char *what, int size, bool save) {
  fprintf(stderr, "sim_bench: %s (%s of %d bytes)\n", what, save ? "save" : "update", size);
  return false;
}

bool Measure(int size, bool save, int repeat, const std::string &dir, Row *row) {
  const std::vector<uint8_t> area = Pattern(size, 1);
  const std::vector<uint8_t> image = Pattern(size, 2);
  const std::string imagePath = dir + "/image.bin";
  const std::string savedPath = dir + "/saved.bin";
  if (!WriteFile(imagePath, image))
    return Fail("cannot write the image file", size, save);
  const std::vector<std::string> args =
      save ? std::vector<std::string>{"vudarido", "-o", savedPath}
           : std::vector<std::string>{"vudarido", "-i", imagePath};

  // Count run: every access logged.
  sim::SimBmc bmc;
  bmc.devices[0] = area;
  sim::UseSimBmc(bmc);
  if (RunTool(args) != 0)
    return Fail("the run failed", size, save);
  if (save ? ReadFile(savedPath) != area : bmc.devices[0] != image)
    return Fail("the run moved the wrong bytes", size, save);

  row->size = size;
  row->save = save;
  row->requests = bmc.Commands().size();
  g_replay = Replay{};
  for (const sim::PortEvent &e : bmc.Log()) {
    switch (e.kind) {
    case sim::Access::StatusRead: row->measured.statusReads++; break;
    case sim::Access::DataRead: row->measured.dataReads++; break;
    case sim::Access::DataWrite: row->measured.dataWrites++; break;
    case sim::Access::CommandWrite: row->measured.commandWrites++; break;
    default: return Fail("an access to a port that is not a KCS port", size, save);
    }
    bool read = e.kind == sim::Access::StatusRead || e.kind == sim::Access::DataRead;
    (read ? g_replay.reads : g_replay.writes).push_back(e);
  }
  row->measured.clockReads = static_cast<double>(bmc.clockReads);
  const std::vector<Frames> frames = RunFrames(size, save);
  if (frames.size() != row->requests)
    return Fail("the tool sent another number of requests than the pieces need", size, save);
  row->design = Total(frames, DesignRequest);
  row->minimum = Total(frames, MinimumRequest);

  // Timed runs against the simulator, without its log.
  std::vector<double> simRuns, toolRuns;
  for (int r = 0; r < repeat; r++) {
    sim::SimBmc timed;
    timed.devices[0] = area;
    timed.logPorts = false;
    sim::UseSimBmc(timed);
    double start = CpuSeconds();
    int status = RunTool(args);
    simRuns.push_back(CpuSeconds() - start);
    if (status != 0)
      return Fail("a timed run failed", size, save);
  }

  // Timed runs against the replay of the log.
  PlatformSelect(&kReplayBackend);
  std::vector<double> ownCost;
  for (int r = 0; r < repeat; r++) {
    g_replay.nextRead = g_replay.nextWrite = 0;
    double start = CpuSeconds();
    int status = RunTool(args);
    toolRuns.push_back(CpuSeconds() - start);
    if (status != 0 || g_replay.strayed || g_replay.nextRead != g_replay.reads.size() ||
        g_replay.nextWrite != g_replay.writes.size())
      return Fail("the replayed run left the logged sequence", size, save);
    ownCost.push_back(ReplayOwnCost(bmc.clockReads));
  }
  PlatformSelect(nullptr);

  const double tool = Median(toolRuns) - Median(ownCost);
  row->toolUs = tool / row->requests * 1e6;
  row->simUs = (Median(simRuns) - tool) / row->requests * 1e6;
  return true;
}

std::string Fixed(double v, int decimals) {
  char text[32];
  snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

void PrintTable(const std::vector<Row> &rows) {
  printf("| area | step | requests | accesses/request: tool | design | minimum | accesses/FRU byte: "
         "tool | design | minimum | tool = design | clock readings/request: tool | design | "
         "minimum | tool CPU µs/request | simulator CPU µs/request |\n");
  printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
  for (const Row &r : rows) {
    const double n = static_cast<double>(r.requests);
    const bool equal = r.measured.statusReads == r.design.statusReads &&
                       r.measured.dataReads == r.design.dataReads &&
                       r.measured.dataWrites == r.design.dataWrites &&
                       r.measured.commandWrites == r.design.commandWrites &&
                       r.measured.clockReads == r.design.clockReads;
    printf("| %d | %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.size,
           r.save ? "save -o" : "update -i", r.requests,
           Fixed(r.measured.Accesses() / n, 1).c_str(), Fixed(r.design.Accesses() / n, 1).c_str(),
           Fixed(r.minimum.Accesses() / n, 1).c_str(),
           Fixed(r.measured.Accesses() / r.size, 3).c_str(),
           Fixed(r.design.Accesses() / r.size, 3).c_str(),
           Fixed(r.minimum.Accesses() / r.size, 3).c_str(), equal ? "yes" : "NO",
           Fixed(r.measured.clockReads / n, 1).c_str(), Fixed(r.design.clockReads / n, 1).c_str(),
           Fixed(r.minimum.clockReads / n, 1).c_str(), Fixed(r.toolUs, 3).c_str(),
           Fixed(r.simUs, 3).c_str());
  }
  printf("\nBy kind (whole run; tool / design / minimum):\n\n");
  printf("| area | step | status reads | data reads | data writes | control-code writes | clock "
         "readings |\n");
  printf("|---:|---|---|---|---|---|---|\n");
  for (const Row &r : rows) {
    auto three = [](double a, double b, double c) {
      return Fixed(a, 0) + " / " + Fixed(b, 0) + " / " + Fixed(c, 0);
    };
    printf("| %d | %s | %s | %s | %s | %s | %s |\n", r.size, r.save ? "save -o" : "update -i",
           three(r.measured.statusReads, r.design.statusReads, r.minimum.statusReads).c_str(),
           three(r.measured.dataReads, r.design.dataReads, r.minimum.dataReads).c_str(),
           three(r.measured.dataWrites, r.design.dataWrites, r.minimum.dataWrites).c_str(),
           three(r.measured.commandWrites, r.design.commandWrites, r.minimum.commandWrites).c_str(),
           three(r.measured.clockReads, r.design.clockReads, r.minimum.clockReads).c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 21;
  std::vector<int> sizes{1024, 8192, 65535};
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = atoi(argv[++i]);
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes.clear();
      for (const char *p = argv[++i]; *p;) {
        char *end;
        long v = strtol(p, &end, 10);
        if (end == p || v < 1 || v > 65535) {
          fprintf(stderr, "sim_bench: --sizes takes sizes of 1 to 65535 bytes, comma-separated\n");
          return 2;
        }
        sizes.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
      }
    } else {
      fprintf(stderr, "usage: sim_bench [--repeat N] [--sizes 1024,8192,65535]\n");
      return 2;
    }
  }
  if (repeat < 1)
    repeat = 1;

  // Files on a memory file system where there is one: the save replaces its
  // file with an fsync, which is not what is measured here.
  char dir[] = "/dev/shm/sim_bench.XXXXXX";
  char fallback[] = "/tmp/sim_bench.XXXXXX";
  const char *work = mkdtemp(dir);
  if (work == nullptr)
    work = mkdtemp(fallback);
  if (work == nullptr) {
    fprintf(stderr, "sim_bench: cannot make a work directory: %s\n", strerror(errno));
    return 1;
  }

  std::vector<Row> rows;
  bool ok = true;
  for (int size : sizes) {
    for (bool save : {true, false}) {
      Row row;
      if (!Measure(size, save, repeat, work, &row)) {
        ok = false;
        continue;
      }
      rows.push_back(row);
    }
  }
  unlink((std::string(work) + "/image.bin").c_str());
  unlink((std::string(work) + "/saved.bin").c_str());
  rmdir(work);

  printf("Simulated BMC, %d timed runs per row (median); CPU times per request.\n\n", repeat);
  PrintTable(rows);
  return ok ? 0 : 1;
}
