// Whole runs of the tool through the simulated BMC: fuzzed command lines, BMC
// faults and failing file operations, each run checked against what a user
// must be able to rely on.
//
// Every run happens in a scratch directory of its own that holds, as the
// input asks, an image (image.bin), an old backup (backup.bin), a --sim area
// file (area.bin), a link to the backup (link.bin) and a directory (sub). The
// tool runs with that directory as its working directory, so every name it is
// given (fuzzed names contain no '/') stays inside it.
//
// Input, read from the front (see fuzz_input.h; past the end, zeros):
//   byte   fixture: bit 0 backup.bin exists, bit 1 image.bin exists, bit 2
//          area.bin exists, bit 3 the BMC has FRU device 1 as well, bit 4 the
//          BMC moves to the ports the tool asks for, bit 5 the OS refuses the
//          ports, bit 6 the area size is a word (else a byte), bit 7 the
//          area and the --sim file start with the image's bytes
//   byte or word   area size - 1
//   byte   pattern seed of the area (the --sim file and the old backup take
//          the next seeds)
//   byte   size of the old backup
//   word   size of the image; then that many image bytes
//   byte   number of BMC faults (at most 8), each a kind byte and its fields
//          (see ReadFaults)
//   byte   the access method byte the BMC reports
//   byte   file operation fault kind, byte the call it hits, byte errno choice
//   byte   number of arguments (at most 12), each a token byte (see kTokens);
//          a token past the table is a fuzzed string: length byte, bytes
//
// Invariants (abort() on a broken one):
//   - the exit status is 0, 1 or 2, and no file descriptor stays open;
//   - a refused command line (status 2), --help and --version touch no port
//     and no file; so does a run whose port access the OS refuses, and a run
//     on an area file (--file), which changes that file only with --set, and
//     only into an image that passes the check;
//   - nothing is left in the directory that was not there or named on the
//     command line (no temporary file), and nothing is removed;
//   - only the backup (or the file behind its link), the --sim file and an
//     edited --file change;
//   - a failed save changes no file at all; a successful save holds exactly
//     the area as it was before the run;
//   - the area (the queried device, or the --sim file) holds the image's first
//     pieces and its old bytes elsewhere (the image as --set edits it; the
//     area itself edited, with --set alone): writing goes in pieces of 64
//     bytes (or --write-size) from offset 0 and stops at the first failure,
//     nothing past the image changes, and after a reported update the whole
//     image is there (a byte the BMC stores or reads wrong shows only with
//     --verify);
//   - every other FRU device is untouched.
//
// The BMC faults cut, lengthen, refuse, stall and miscount answers, refuse
// large writes, store a byte wrong or answer one byte wrong once. No fault
// makes a count cover bytes that are not the area's (appended bytes are not
// combined with a cut, a count fault or a refusal), since no tool could tell
// such an answer from a true one; a byte stored or read wrong is allowed for
// only where --verify was not given.
//
// VUDARIDO_FUZZ_EXPLAIN=1 prints what a saved input does (see Explain).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../tests/tool_argv.h"
#include "capture.h"
#include "frontend/VUDARIDO.h"
#include "frontend/switches.h"
#include "fru/fru_edit.h"
#include "fru/fru_image_check.h"
#include "fuzz_input.h"
#include "platform/backend.h"
#include "platform/file_replace.h"
#include "platform/ipmi_dev.h"
#include "reports/result_lines.h"
#include "sim_faults.h"
#include "transports/kcs/transport_kcs.h"
#include "transports/kernel/transport_kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_dir;       // the scratch directory
int g_homeFd = -1;       // the working directory to return to after a run
fuzz::Capture g_capture; // what a run prints

// No run may reach a real IPMI device (a refused port access makes the tool
// look for one): every call of the kernel-device transport finds none.
int NoDevice() {
  errno = ENOENT;
  return -1;
}
const IpmiDevOps_T kNoIpmiDevice = {
    [](const char *) { return NoDevice(); }, [](int) { return NoDevice(); },
    [](int, unsigned long, void *) { return NoDevice(); }, [](int, int) { return NoDevice(); },
    []() { return uint64_t(0); }};

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; i++)
    bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 13 + seed * 31 + 1) & 0xFF);
  return bytes;
}

// --- The scratch directory -------------------------------------------------

struct Entry {
  char type;     // 'f' regular file, 'l' link, 'd' directory, 'o' other
  Bytes content; // a file's bytes, a link's target
  bool operator==(const Entry &o) const { return type == o.type && content == o.content; }
  bool operator!=(const Entry &o) const { return !(*this == o); }
};
using Snapshot = std::map<std::string, Entry>; // by name relative to the directory

Bytes ReadAll(int fd) {
  Bytes bytes;
  uint8_t chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

void Walk(const std::string &rel, Snapshot &snap) {
  std::string path = g_dir + (rel.empty() ? "" : "/" + rel);
  DIR *dir = opendir(path.c_str());
  FUZZ_REQUIRE(dir != nullptr);
  while (struct dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string childRel = rel.empty() ? name : rel + "/" + name;
    std::string child = g_dir + "/" + childRel;
    struct stat st;
    FUZZ_REQUIRE(lstat(child.c_str(), &st) == 0);
    Entry entry{'o', {}};
    if (S_ISREG(st.st_mode)) {
      entry.type = 'f';
      int fd = open(child.c_str(), O_RDONLY);
      FUZZ_REQUIRE(fd >= 0);
      entry.content = ReadAll(fd);
      close(fd);
    } else if (S_ISLNK(st.st_mode)) {
      entry.type = 'l';
      char target[4096];
      ssize_t n = readlink(child.c_str(), target, sizeof target);
      FUZZ_REQUIRE(n >= 0);
      entry.content.assign(target, target + n);
    } else if (S_ISDIR(st.st_mode)) {
      entry.type = 'd';
      Walk(childRel, snap);
    }
    snap[childRel] = entry;
  }
  closedir(dir);
}

Snapshot Take() {
  Snapshot snap;
  Walk("", snap);
  return snap;
}

void RemoveTree(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr)
    return;
  while (struct dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string child = path + "/" + name;
    struct stat st;
    if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      RemoveTree(child);
      rmdir(child.c_str());
    } else {
      unlink(child.c_str());
    }
  }
  closedir(dir);
}

void PutFile(const std::string &name, const Bytes &bytes) {
  int fd = open((g_dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_REQUIRE(fd >= 0);
  FUZZ_REQUIRE(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The entry a name stands for, relative to the directory; empty for a name
// outside it. Fuzzed names hold no '/', so only the table's names need care.
std::string Key(const std::string &name) {
  if (name.empty() || name[0] == '/')
    return "";
  std::string key = name;
  while (!key.empty() && key.back() == '/')
    key.pop_back();
  return key;
}

// The key after one symbolic link inside the directory.
std::string Resolve(const Snapshot &snap, const std::string &key) {
  auto it = snap.find(key);
  if (it == snap.end() || it->second.type != 'l')
    return key;
  return Key(std::string(it->second.content.begin(), it->second.content.end()));
}

const Entry *Find(const Snapshot &snap, const std::string &key) {
  auto it = snap.find(key);
  return it == snap.end() ? nullptr : &it->second;
}

// --- The fuzzed case -------------------------------------------------------

struct FileFault {
  uint8_t kind = 0; // 0 none, 1 write fails, 2 short write, 3 write of 0, 4 EINTR,
                    // 5 fsync fails, 6 close fails, 7 fchown fails, 8 mkstemp fails
  unsigned call = 0;
  int error = 0;
};
FileFault g_fileFault;
unsigned g_writes, g_fsyncs, g_closes, g_fchowns, g_mkstemps;

ssize_t FaultyWrite(int fd, const void *buf, size_t count) {
  ++g_writes;
  if (g_fileFault.call == g_writes) {
    switch (g_fileFault.kind) {
    case 1:
      errno = g_fileFault.error;
      return -1;
    case 2:
      return ::write(fd, buf, count / 2);
    case 3:
      return 0;
    case 4:
      errno = EINTR;
      return -1;
    default:
      break;
    }
  }
  return ::write(fd, buf, count);
}
int FaultyFsync(int fd) {
  if (g_fileFault.kind == 5 && g_fileFault.call == ++g_fsyncs) {
    errno = g_fileFault.error;
    return -1;
  }
  return ::fsync(fd);
}
int FaultyClose(int fd) {
  int r = ::close(fd);
  if (g_fileFault.kind == 6 && g_fileFault.call == ++g_closes) {
    errno = g_fileFault.error;
    return -1;
  }
  return r;
}

int FaultyFchown(int fd, uid_t owner, gid_t group) {
  if (g_fileFault.kind == 7 && g_fileFault.call == ++g_fchowns) {
    errno = g_fileFault.error;
    return -1;
  }
  return ::fchown(fd, owner, group);
}
int FaultyMkstemp(char *name) {
  if (g_fileFault.kind == 8 && g_fileFault.call == ++g_mkstemps) {
    errno = g_fileFault.error;
    return -1;
  }
  return ::mkstemp(name);
}

const int kErrnos[] = {ENOSPC, EIO, EDQUOT, EFBIG, EACCES, EPERM, EINTR};

// The argument tokens: switches, values, and names of the directory's
// entries (relative, as the tool runs inside the directory).
const std::string kLong255 = std::string(251, 'L') + ".bin";
const std::string kLong256 = std::string(252, 'L') + ".bin";
const std::string kLong247 = std::string(243, 'M') + ".bin";
const std::vector<std::string> kTokens = {
    // switches
    "-i", "-o", "-p1", "-p2", "-d", "/I", "/o", "-O", "-P2", "-I", "-p", "-p3", "-q", "-", "-ifile",
    "-p1x", "--check", "--verify", "--skip-unchanged", "--sim", "--write-size", "--help",
    "--version", "--bogus",
    // values
    "CA2", "CA3", "ca4", "0xCA2", "CA4H", "CA5", "12345", "XYZ", "1FF", "0", "1", "FF", "-1",
    "+CA2", " CA2", "FFFFFFFFFFFFF35E", "-FFFFFFFFFFFFF35E", "10000", "8", "16", "63", "64", "7",
    "65", "08",
    // names
    "image.bin", "backup.bin", "area.bin", "new.bin", "link.bin", "sub", "sub/", "nodir/x.bin",
    "/dev/null", "", kLong255, kLong256, kLong247, "nl\nname.bin",
    // switches and values added since; at the end, so that saved inputs keep
    // their meaning
    "--print", "--json", "--set", "--file", "--kernel", "board.serial=SN-42", "chassis.type=23",
    "product.custom.add=extra", "board.date=2024-01-02", "board.part=q",
    "product.asset=", "nope.x=1", "board.serial=X1", "board.date=now", "--dry-run", "--trace",
    "--write-size=16", "--set=board.serial=X2"};

struct Case {
  uint8_t fixture = 0;
  size_t areaSize = 1;
  uint8_t seed = 0;
  Bytes backup, image, simArea, area, device1;
  sim::Faults faults;
  uint8_t accessMethod = 0;
  FileFault fileFault;
  std::vector<std::string> args;
};

int Command(uint8_t b) { return b == 0xFF ? -1 : b % 16; }

// Appended bytes are honest only while the answer before them is the BMC's
// own: after a cut, a count fault or a refusal (which drops the data, and
// with code 0 looks like success) they would be taken for the area's bytes
// or its size. So the first of these kinds in a case rules out the other.
void ReadFaults(fuzz::Input &in, Case &c) {
  bool haveExtra = false, haveCutOrCount = false; // see above: one or the other
  const int count = in.Byte() % 9;
  for (int k = 0; k < count; k++) {
    const uint8_t kind = in.Byte() % 15;
    sim::AnswerFault answer;
    switch (kind) {
    case 0: // a completion code refuses command n
      answer.command = Command(in.Byte());
      answer.completionCode = in.Byte();
      if (!haveExtra) {
        haveCutOrCount = true;
        c.faults.answers.push_back(answer);
      }
      break;
    case 1: // the answer cut short
      answer.command = Command(in.Byte());
      answer.truncateTo = in.Byte() % 72;
      if (!haveExtra) {
        haveCutOrCount = true;
        c.faults.answers.push_back(answer);
      }
      break;
    case 2: { // bytes after the answer
      answer.command = Command(in.Byte());
      answer.extra = in.Bytes(in.Byte() % 9);
      if (!haveCutOrCount) {
        haveExtra = true;
        c.faults.answers.push_back(answer);
      }
      break;
    }
    case 3: // a count byte that says another number
      answer.command = Command(in.Byte());
      answer.countField = in.Byte();
      if (!haveExtra) {
        haveCutOrCount = true;
        c.faults.answers.push_back(answer);
      }
      break;
    case 4: { // a state shown from a point on
      sim::StateFault state;
      state.request = Command(in.Byte());
      uint8_t where = in.Byte();
      state.phase = (where & 0x80) ? sim::Phase::Read : sim::Phase::Write;
      state.step = where & 0x7F;
      state.state = static_cast<uint8_t>(in.Byte() & 0xC0);
      c.faults.states.push_back(state);
      break;
    }
    case 5: { // IBF held for a while, in tenths of a second
      sim::Stall stall;
      stall.request = Command(in.Byte());
      stall.step = in.Byte() % 80;
      stall.durationUs = static_cast<uint64_t>(in.Byte()) * 100000;
      c.faults.stalls.push_back(stall);
      break;
    }
    case 6:
      c.faults.ibfStuck = true;
      break;
    case 7:
      c.faults.absent = true;
      break;
    case 8:
      c.faults.pendingOutput = in.Byte();
      break;
    case 9:
      c.faults.ibfBusyReads = in.Byte() % 16;
      break;
    case 10:
      c.faults.maxReadCount = in.Byte() % 65;
      break;
    case 11:
      c.faults.shortReadBy = in.Byte() % 9;
      break;
    case 12:
      c.faults.corruptOffset = in.Word();
      c.faults.corruptXor = in.Byte();
      break;
    case 13: // larger writes refused
      c.faults.maxWriteCount = in.Byte() % 65;
      c.faults.writeRefusalCode = in.Byte();
      break;
    default: // one read answers one byte wrong
      c.faults.flakyOffset = in.Word();
      c.faults.flakyRead = 1 + in.Byte() % 4;
      c.faults.flakyXor = in.Byte();
      break;
    }
  }
}

std::string FuzzedName(fuzz::Input &in) {
  std::string s;
  for (uint8_t b : in.Bytes(in.Byte() % 17)) {
    if (b == 0)
      continue;
    s.push_back(b == '/' ? '_' : static_cast<char>(b)); // never a path out of the directory
  }
  if (s == "." || s == "..")
    s = "_" + s;
  return s;
}

// The value of -o or --sim is written to; a table token that is an absolute
// name (the '/' switches) must never become one.
void KeepWritesInside(std::vector<std::string> &args) {
  for (size_t i = 0; i + 1 < args.size(); i++) {
    const std::string &a = args[i];
    const bool writes = a == "--sim" || a == "--file" ||
                        (a.size() == 2 && (a[0] == '-' || a[0] == '/') && (a[1] | 0x20) == 'o');
    std::string &value = args[i + 1];
    if (writes && !value.empty() && value[0] == '/' && value != "/dev/null")
      value = "_" + value.substr(1);
  }
}

Case ReadCase(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  Case c;
  c.fixture = in.Byte();
  c.areaSize = (c.fixture & 0x40) ? in.Word() : in.Byte();
  c.areaSize = c.areaSize % 0xFFFF + 1;
  c.seed = in.Byte();
  c.backup = Pattern(in.Byte(), static_cast<uint8_t>(c.seed + 1));
  c.image = in.Bytes(in.Word());
  c.area = Pattern(c.areaSize, c.seed);
  c.simArea = Pattern(c.areaSize, static_cast<uint8_t>(c.seed + 2));
  if (c.fixture & 0x80) // the areas start with the image (a FRU image to --set or --print)
    for (size_t k = 0; k < c.image.size() && k < c.areaSize; k++)
      c.area[k] = c.simArea[k] = c.image[k];
  c.device1 = Pattern(97, static_cast<uint8_t>(c.seed + 3));
  ReadFaults(in, c);
  // A wrong byte stored and read back wrong the same way would pass any check.
  if (c.faults.flakyOffset == c.faults.corruptOffset)
    c.faults.flakyOffset = -1;
  c.accessMethod = in.Byte();
  c.fileFault.kind = in.Byte() % 9;
  c.fileFault.call = 1 + in.Byte() % 8;
  c.fileFault.error = kErrnos[in.Byte() % (sizeof kErrnos / sizeof kErrnos[0])];
  const int argc = in.Byte() % 13;
  for (int k = 0; k < argc; k++) {
    uint8_t t = in.Byte();
    c.args.push_back(t < kTokens.size() ? kTokens[t] : FuzzedName(in));
  }
  KeepWritesInside(c.args);
  return c;
}

// --- What the command line asks for ---------------------------------------

// The accepted command line, read the way the tool reads it: every switch
// takes the next argument, a later value replaces an earlier one, an empty
// value means "not given". Used only for runs the tool accepted; `known` is
// false for a line holding something this reading does not know.
struct Asked {
  bool known = true;
  bool infoOnly = false; // --help or --version
  std::string image, backup, sim, areaFile;
  std::vector<std::string> sets; // --set, in order
  bool verify = false;
  bool dryRun = false;   // --dry-run: nothing may be written
  size_t pieceSize = 64; // --write-size
};

Asked ReadAsked(const std::vector<std::string> &args) {
  Asked a;
  for (size_t i = 0; i < args.size();) {
    const std::string &arg = args[i];
    if (arg.rfind("--", 0) == 0) {
      if (arg == "--help" || arg == "--version") {
        a.infoOnly = true;
        return a;
      }
      if (arg == "--write-size=16" || arg == "--set=board.serial=X2") { // --opt=value
        if (arg[2] == 'w')
          a.pieceSize = 16;
        else
          a.sets.push_back(arg.substr(6));
        i++;
        continue;
      }
      const bool valued =
          arg == "--sim" || arg == "--write-size" || arg == "--set" || arg == "--file";
      if (valued && i + 1 < args.size()) {
        const std::string &value = args[i + 1];
        if (arg == "--sim")
          a.sim = value;
        else if (arg == "--file")
          a.areaFile = value;
        else if (arg == "--set")
          a.sets.push_back(value);
        else
          a.pieceSize = std::strtoul(value.c_str(), nullptr, 10);
        i += 2;
        continue;
      }
      if (arg == "--verify")
        a.verify = true;
      else if (arg == "--dry-run")
        a.dryRun = true;
      else if (arg != "--check" && arg != "--skip-unchanged" && arg != "--print" &&
               arg != "--json" && arg != "--kernel" && arg != "--trace")
        a.known = false;
      i++;
      continue;
    }
    if (arg.size() < 2 || i + 1 >= args.size()) {
      a.known = false;
      return a;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
    if (letter == 'i')
      a.image = args[i + 1];
    else if (letter == 'o')
      a.backup = args[i + 1];
    else if (letter != 'd' && letter != 'p')
      a.known = false;
    i += 2;
  }
  return a;
}

// --- The area after the run -------------------------------------------------

// What a lying BMC may leave where nothing but --verify can see it: a byte
// stored wrong, and a byte read wrong, which can make a piece look as if the
// area held it already.
struct Leeway {
  long corruptAt = -1;
  uint8_t corruptXor = 0;
  long misreadAt = -1;
};

// The area holds the image's first pieces (pieceSize bytes each from offset
// 0) and its old bytes elsewhere; with `complete`, all of the image's pieces.
bool AreaConsistent(const Bytes &before, const std::optional<Bytes> &image, const Bytes &after,
                    bool complete, size_t pieceSize, const Leeway &leeway) {
  if (after.size() != before.size())
    return false;
  const size_t n = image && image->size() <= before.size() ? image->size() : 0;
  if (complete && n == 0)
    return false;
  for (size_t k = n; k < before.size(); k++)
    if (after[k] != before[k])
      return false;
  bool old = false; // a piece with old bytes was met: the rest must be old too
  for (size_t start = 0; start < n; start += pieceSize) {
    const size_t end = start + pieceSize < n ? start + pieceSize : n;
    bool isNew = true, isOld = true;
    for (size_t k = start; k < end; k++) {
      const uint8_t want = (*image)[k];
      const long at = static_cast<long>(k);
      const bool excused =
          (at == leeway.corruptAt && after[k] == static_cast<uint8_t>(want ^ leeway.corruptXor)) ||
          (at == leeway.misreadAt && after[k] == before[k]);
      isNew = isNew && (after[k] == want || excused);
      isOld = isOld && after[k] == before[k];
    }
    if (!old && isNew)
      continue;
    if (!isOld || complete)
      return false;
    old = true;
  }
  return true;
}

// A whole line of the run's own (a printed field may hold the same words).
bool Says(const std::string &out, const std::string &line) {
  return out.find("\n" + line) != std::string::npos;
}

// A result line as the tool prints it, newline included (result_lines.h,
// which a test holds to tests/result_lines.txt).
std::string Line(INT16 id) { return std::string(RESULT_LINES[id].Text) + "\n"; }

// What the --set edits make of Size bytes, as the tool edits them (the
// editor's own target checks the editor): the result, nullopt when the edits
// refuse the image, and `known` false when a date is the clock's.
std::optional<Bytes> Edited(const Bytes &bytes, const std::vector<std::string> &sets,
                            size_t capacity, bool *known) {
  std::vector<FruEdit_T> edits(sets.size());
  for (size_t k = 0; k < sets.size(); k++) {
    FruEditError_T error;
    if (!FruEditParse(sets[k].c_str(), &edits[k], &error) || edits[k].Now)
      *known = false;
  }
  Bytes out(capacity == 0 ? 1 : capacity);
  DWORD size = 0;
  FruEditError_T error;
  if (!*known || !FruEditImage(bytes.data(), static_cast<DWORD>(bytes.size()), edits.data(),
                               static_cast<WORD>(edits.size()), 0, out.data(),
                               static_cast<DWORD>(capacity), &size, &error))
    return std::nullopt;
  out.resize(size);
  return out;
}

int LowestFreeFd() {
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// --- One run ---------------------------------------------------------------

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome RunTool(const std::vector<std::string> &args) {
  g_capture.Begin();
  FUZZ_REQUIRE(chdir(g_dir.c_str()) == 0);

  Outcome o;
  o.status = vtest::CallMain(args);

  FUZZ_REQUIRE(fchdir(g_homeFd) == 0);
  g_capture.End();
  o.out = g_capture.out;
  o.err = g_capture.err;
  return o;
}

void CheckRun(const Case &c, const Snapshot &pre, const Snapshot &post, const sim::SimBmc &bmc,
              const Outcome &o) {
  FUZZ_REQUIRE(o.status == 0 || o.status == 1 || o.status == 2);
  const bool untouched = bmc.Log().empty() && bmc.acquireCalls == 0;

  // Nothing removed; nothing new that the command line does not name (a
  // named link may lead to its target).
  for (const auto &[key, entry] : pre)
    FUZZ_REQUIRE(post.count(key) == 1);
  std::vector<std::string> named;
  for (const std::string &arg : c.args) {
    const std::string key = Key(arg);
    named.push_back(key);
    named.push_back(Resolve(pre, key));
  }
  for (const auto &[key, entry] : post)
    if (pre.count(key) == 0)
      FUZZ_REQUIRE(std::find(named.begin(), named.end(), key) != named.end());

  if (o.status == 2) {
    FUZZ_REQUIRE(untouched);
    FUZZ_REQUIRE(post == pre);
    return;
  }
  if (c.fixture & 0x20) // the OS refused the ports: none was touched
    FUZZ_REQUIRE(bmc.Log().empty());

  const Asked asked = ReadAsked(c.args);
  if (!asked.known)
    return;
  if (asked.infoOnly) {
    FUZZ_REQUIRE(o.status == 0 && untouched && post == pre);
    return;
  }

  const std::string backupKey = Key(asked.backup);
  const std::string simKey = Resolve(pre, Key(asked.sim));
  std::vector<std::string> mayChange{backupKey, Resolve(pre, backupKey), Resolve(post, backupKey)};
  if (!asked.sim.empty())
    mayChange.push_back(simKey);
  const std::string areaFileKey = Resolve(pre, Key(asked.areaFile));
  if (!asked.areaFile.empty() && !asked.sets.empty() && !asked.dryRun)
    mayChange.push_back(areaFileKey);
  for (const auto &[key, entry] : post) {
    auto before = pre.find(key);
    if (before != pre.end() && before->second != entry)
      FUZZ_REQUIRE(std::find(mayChange.begin(), mayChange.end(), key) != mayChange.end());
  }

  // The result lines: on standard output, or with --json on standard error.
  const std::string lines = o.out + o.err;
  const bool saved = Says(lines, Line(RESULT_SAVED));
  const bool saveFailed = Says(lines, Line(RESULT_SAVE_FAILED));
  const bool updated = Says(lines, Line(RESULT_UPDATED));
  const bool verified = Says(lines, Line(RESULT_VERIFIED));
  FUZZ_REQUIRE(!(saved && saveFailed));
  if (!asked.areaFile.empty()) { // no BMC: the file is the area
    FUZZ_REQUIRE(untouched);
    const Entry *was = Find(pre, areaFileKey), *is = Find(post, areaFileKey);
    // Edited, it is replaced whole by an image that passes the check.
    if (was != nullptr && is != nullptr && *was != *is)
      FUZZ_REQUIRE(
          is->type == 'f' &&
          CheckFruImage(is->content.data(), static_cast<DWORD>(is->content.size()), nullptr) == 1);
    return;
  }
  FUZZ_REQUIRE(!saved || !asked.backup.empty());
  FUZZ_REQUIRE(!updated || !asked.image.empty() || !asked.sets.empty());
  if (saveFailed)
    FUZZ_REQUIRE(post == pre);

  // The area before and after: the --sim file, or the device the tool asked about.
  Bytes before, after;
  Leeway leeway;
  if (!asked.sim.empty()) {
    FUZZ_REQUIRE(untouched);
    const Entry *was = Find(pre, simKey);
    if (simKey.empty() || was == nullptr || was->type != 'f') {
      FUZZ_REQUIRE(o.status == 1 && post == pre);
      return;
    }
    const Entry *is = Find(post, simKey);
    FUZZ_REQUIRE(is != nullptr && is->type == 'f');
    before = was->content;
    after = is->content;
  } else {
    int device = -1;
    for (const auto &served : bmc.Commands())
      if (served.cmd == 0x10 && !served.request.empty()) {
        device = served.request[0];
        break;
      }
    FUZZ_REQUIRE(bmc.devices.at(0) == c.area || device == 0);
    if (bmc.devices.count(1))
      FUZZ_REQUIRE(bmc.devices.at(1) == c.device1 || device == 1);
    if (device < 0 || bmc.devices.count(static_cast<uint8_t>(device)) == 0) {
      FUZZ_REQUIRE(!saved && !updated);
      return;
    }
    before = device == 0 ? c.area : c.device1;
    after = bmc.devices.at(static_cast<uint8_t>(device));
    if (!verified) {
      leeway.corruptAt = c.faults.corruptOffset;
      leeway.corruptXor = c.faults.corruptXor;
      leeway.misreadAt = c.faults.flakyOffset;
    }
  }

  if (saved && backupKey != simKey && !backupKey.empty()) {
    const Entry *backup = Find(post, Resolve(post, backupKey));
    FUZZ_REQUIRE(backup != nullptr && backup->type == 'f');
    // A byte read wrong gets into the backup unless --verify reads it twice.
    Bytes expected = before;
    const long misread = asked.sim.empty() && !asked.verify ? c.faults.flakyOffset : -1;
    if (misread >= 0 && static_cast<size_t>(misread) < expected.size() &&
        backup->content != expected)
      expected[misread] ^= c.faults.flakyXor;
    FUZZ_REQUIRE(backup->content == expected);
  }

  // The image as the update step found it: the save may have just replaced it.
  std::optional<Bytes> image;
  bool imageKnown = true;
  if (asked.image.empty() && !asked.sets.empty()) {
    // --set alone edits the area as read; a byte read wrong there is
    // written back with the edit, past what --verify can see.
    if (c.faults.flakyOffset >= 0 && asked.sim.empty())
      return;
    image = Edited(before, asked.sets, before.size(), &imageKnown);
  } else if (!asked.image.empty()) {
    const std::string imageKey = Resolve(pre, Key(asked.image));
    const Entry *file = Find(pre, imageKey);
    if (saved && (imageKey == backupKey || imageKey == Resolve(pre, backupKey))) {
      // What the save stored, a byte read wrong included; a --sim file
      // there has since taken the area's new bytes.
      const Entry *stored = asked.sim.empty() ? Find(post, Resolve(post, backupKey)) : nullptr;
      image = stored != nullptr && stored->type == 'f' ? stored->content : before;
    } else if (file != nullptr && file->type == 'f')
      image = file->content;
    if (image && !asked.sets.empty())
      image = Edited(*image, asked.sets, std::max(image->size(), before.size()), &imageKnown);
  }
  if (asked.dryRun) { // read and checked, never written
    FUZZ_REQUIRE(after == before && !updated);
    return;
  }
  if (!imageKnown)
    return;
  // A --sim file that could not be stored back keeps its old bytes whole.
  const bool keptOld = !asked.sim.empty() && o.status == 1 && after == before;
  FUZZ_REQUIRE(AreaConsistent(before, image, after, updated && !keptOld, asked.pieceSize, leeway));
}

// For reading a saved input: VUDARIDO_FUZZ_EXPLAIN=1 fuzz_whole_run FILE.
void Explain(const Case &c, const Outcome &o, const Snapshot &pre, const Snapshot &post,
             const sim::SimBmc &bmc) {
  const int fd = fuzz::g_reportFd;
  dprintf(fd, "fixture 0x%02X, area %zu bytes (seed %u), image %zu bytes, old backup %zu bytes\n",
          c.fixture, c.areaSize, c.seed, c.image.size(), c.backup.size());
  dprintf(fd,
          "faults: %zu answer, %zu state, %zu stall; ibfStuck %d absent %d pending %d busy %d "
          "maxRead %d shortBy %d corrupt %d^0x%02X maxWrite %d misread %d (read %d)^0x%02X\n",
          c.faults.answers.size(), c.faults.states.size(), c.faults.stalls.size(),
          c.faults.ibfStuck, c.faults.absent, c.faults.pendingOutput ? *c.faults.pendingOutput : -1,
          c.faults.ibfBusyReads, c.faults.maxReadCount, c.faults.shortReadBy,
          c.faults.corruptOffset, c.faults.corruptXor, c.faults.maxWriteCount, c.faults.flakyOffset,
          c.faults.flakyRead, c.faults.flakyXor);
  for (const auto &a : c.faults.answers)
    dprintf(fd, "  answer fault: command %d code %d cut %d extra %zu count %d\n", a.command,
            a.completionCode, a.truncateTo, a.extra.size(), a.countField);
  dprintf(fd, "file fault: kind %u at call %u errno %d\n", c.fileFault.kind, c.fileFault.call,
          c.fileFault.error);
  dprintf(fd, "command line:");
  for (const auto &a : c.args)
    dprintf(fd, " [%s]", a.c_str());
  for (const auto &[key, entry] : post) {
    auto was = pre.find(key);
    if (was == pre.end() || was->second != entry)
      dprintf(fd, "\n%s %s: %c, %zu bytes", was == pre.end() ? "new" : "changed", key.c_str(),
              entry.type, entry.content.size());
  }
  for (const auto &[key, entry] : pre)
    if (post.count(key) == 0)
      dprintf(fd, "\ngone %s", key.c_str());
  for (const auto &[device, area] : bmc.devices) {
    const Bytes &was = device == 0 ? c.area : c.device1;
    size_t differ = 0, first = 0;
    for (size_t k = 0; k < area.size() && k < was.size(); k++)
      if (area[k] != was[k] && differ++ == 0)
        first = k;
    dprintf(fd, "\nFRU device %u: %zu of %zu bytes changed, the first at 0x%zX", device, differ,
            area.size(), first);
  }
  for (const auto &served : bmc.Commands())
    if (served.cmd == 0x12 && served.request.size() >= 3)
      dprintf(fd, "\nWrite FRU Data at 0x%04X, %zu bytes, code 0x%02X",
              served.request[1] | served.request[2] << 8, served.request.size() - 3,
              served.completionCode);
  dprintf(fd, "\nstatus %d\n--- stdout\n%s--- stderr\n%s---\n", o.status, o.out.c_str(),
          g_capture.err.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *base = getenv("TMPDIR");
  std::string root = base != nullptr && base[0] != 0 ? base
                     : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                     : "/tmp";
  std::string dir = root + "/vudarido-fuzz-XXXXXX";
  FUZZ_REQUIRE(mkdtemp(&dir[0]) != nullptr);
  g_dir = dir;
  g_homeFd = open(".", O_RDONLY | O_DIRECTORY);
  FUZZ_REQUIRE(g_homeFd >= 0);
  g_capture.Init();
  // No network here: a fuzzed line must not send datagrams to a fuzzed
  // address. A case that names --lan or its options is skipped
  // (NamesTheNetwork), and the build has no network entry to open.
  static const Transport_T *const kLocal[] = {&KCS_TRANSPORT, &KERNEL_TRANSPORT, nullptr};
  static const TransportBuild_T kFuzz = {kLocal};
  TransportBuildUse(&kFuzz);
  atexit([] {
    RemoveTree(g_dir);
    rmdir(g_dir.c_str());
  });
  return 0;
}

// Whether an argument names --lan or an option that acts with it (as
// "--user" or "--user=NAME").
static bool NamesTheNetwork(const std::vector<std::string> &args) {
  for (const std::string &arg : args) {
    const SwitchDef_T *pSwitch = SwitchFind(arg.substr(0, arg.find('=')).c_str());
    if (pSwitch != nullptr &&
        (pSwitch->Target == TARGET_LAN || (pSwitch->Flags & SWITCH_WITH_LAN) != 0))
      return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Case c = ReadCase(data, size);
  if (NamesTheNetwork(c.args))
    return 0;

  RemoveTree(g_dir);
  if (c.fixture & 0x01)
    PutFile("backup.bin", c.backup);
  if (c.fixture & 0x02)
    PutFile("image.bin", c.image);
  if (c.fixture & 0x04)
    PutFile("area.bin", c.simArea);
  FUZZ_REQUIRE(symlink("backup.bin", (g_dir + "/link.bin").c_str()) == 0);
  FUZZ_REQUIRE(mkdir((g_dir + "/sub").c_str(), 0755) == 0);
  const Snapshot pre = Take();

  sim::SimBmc bmc;
  bmc.devices[0] = c.area;
  if (c.fixture & 0x08)
    bmc.devices[1] = c.device1;
  bmc.faults = c.faults;
  bmc.accessMethod = c.accessMethod;
  bmc.bindPortsOnAcquire = (c.fixture & 0x10) != 0;
  if (c.fixture & 0x20)
    bmc.acquireError.result = PORT_ACCESS_DENIED;
  bmc.clockStepUs = 50000; // a five-second wait ends after a hundred polls
  sim::UseSimBmc(bmc);
  IpmiDevUseOps(&kNoIpmiDevice);
  g_fileFault = c.fileFault;
  g_writes = g_fsyncs = g_closes = g_fchowns = g_mkstemps = 0;
  FileOpsReset(); // any call not wrapped here stays the OS's
  g_FileOps.write = FaultyWrite;
  g_FileOps.fsync = FaultyFsync;
  g_FileOps.close = FaultyClose;
  g_FileOps.fchown = FaultyFchown;
  g_FileOps.mkstemp = FaultyMkstemp;

  const int freeFd = LowestFreeFd();
  const Outcome o = RunTool(c.args);
  FileOpsReset();
  PlatformSelect(nullptr);
  VudaridoReset();
  FUZZ_REQUIRE(LowestFreeFd() == freeFd);

  const Snapshot post = Take();
  if (getenv("VUDARIDO_FUZZ_EXPLAIN") != nullptr)
    Explain(c, o, pre, post, bmc);
  CheckRun(c, pre, post, bmc, o);
  return 0;
}
