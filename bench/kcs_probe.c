/* The floor for the VM benchmark: the tool's requests over KCS and nothing else.
 *
 * Sends what a full save (-o) or a full update (-i) of the tool sends - one
 * Get FRU Inventory Area Info, then Read or Write FRU Data requests of 64
 * bytes from offset 0 and a shorter last one - through real I/O ports, with
 * no other work than the file it saves or loads.
 *
 *   design:  exactly the port accesses and clock readings of the tool's KCS
 *            sequence: every wait a busy poll of fresh status reads with one
 *            clock reading to start it (and one per pass while its condition
 *            does not hold), every state test and every OBF test a fresh
 *            status read.
 *   minimum: the fewest accesses the KCS protocol allows: the status read
 *            that ends a wait also serves the state test and the OBF test.
 *
 *   kcs_probe design|minimum -o FILE | -i FILE  [-p1 HEX] [-p2 HEX]
 *   kcs_probe --help     (usage on standard output, exit 0: the start-up cost alone)
 *
 * Built a second time as kcs_probe_layered (PROBE_LAYERED defined): the same
 * accesses, each through three calls like the tool's (a KCS-level helper, the
 * platform seam's PortRead8/PortWrite8/Sec, and the back end's function
 * pointer), to measure what that layering costs where port accesses are cheap.
 *
 * Exit status 0 on success, 1 on a failed request or file, 2 on bad usage.
 * Written apart from the tool's sources on purpose: it is the yardstick.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <time.h>

enum {
  ST_OBF = 0x01,
  ST_IBF = 0x02,
  ST_STATE = 0xC0,
  ST_IDLE = 0x00,
  ST_READ = 0x40,
  ST_WRITE = 0x80,
  CC_WRITE_START = 0x61,
  CC_WRITE_END = 0x62,
  CC_READ = 0x68,
  NETFN_STORAGE = 0x0A,
  CMD_AREA_INFO = 0x10,
  CMD_READ_DATA = 0x11,
  CMD_WRITE_DATA = 0x12,
  PIECE = 64,
  LIMIT_SECONDS = 5
};

static unsigned short DataPort = 0xCA2, StatusPort = 0xCA3;
static int Minimum; /* 1: reuse each wait's status read */

static unsigned long ClockSeconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (unsigned long)t.tv_sec;
}

#ifndef PROBE_LAYERED
#define IN_STATUS() inb(StatusPort)
#define IN_DATA() inb(DataPort)
#define OUT_STATUS(v) outb((v), StatusPort)
#define OUT_DATA(v) outb((v), DataPort)
#define Seconds() ClockSeconds()
#else
typedef struct Ops_T {
  unsigned char (*read8)(unsigned short);
  void (*write8)(unsigned short, unsigned char);
  unsigned long (*sec)(void);
} Ops_T;
static unsigned char OpsRead8(unsigned short Port) { return inb(Port); }
static void OpsWrite8(unsigned short Port, unsigned char Value) { outb(Value, Port); }
static const Ops_T Ops = {OpsRead8, OpsWrite8, ClockSeconds};
static const Ops_T *volatile pOps = &Ops;
__attribute__((noinline)) static unsigned char PortRead8(unsigned short Port) {
  return pOps->read8(Port);
}
__attribute__((noinline)) static void PortWrite8(unsigned short Port, unsigned char Value) {
  pOps->write8(Port, Value);
}
__attribute__((noinline)) static unsigned long Seconds(void) { return pOps->sec(); }
__attribute__((noinline)) static unsigned char InStatus(void) { return PortRead8(StatusPort); }
__attribute__((noinline)) static unsigned char InData(void) { return PortRead8(DataPort); }
__attribute__((noinline)) static void OutStatus(unsigned char V) { PortWrite8(StatusPort, V); }
__attribute__((noinline)) static void OutData(unsigned char V) { PortWrite8(DataPort, V); }
#define IN_STATUS() InStatus()
#define IN_DATA() InData()
#define OUT_STATUS(v) OutStatus(v)
#define OUT_DATA(v) OutData(v)
#endif

/* Busy poll until (status & Mask) == Want; returns the status read that
   showed it, or -1 after the limit. */
static int WaitFor(unsigned char Mask, unsigned char Want) {
  unsigned long Goal = Seconds() + LIMIT_SECONDS;
  for (;;) {
    unsigned char S = IN_STATUS();
    if ((S & Mask) == Want)
      return S;
    if (Seconds() >= Goal)
      return -1;
  }
}
#define WAIT_IBF_CLEAR() WaitFor(ST_IBF, 0)
#define WAIT_OBF_SET() WaitFor(ST_OBF, ST_OBF)

/* A write-phase step after a wait: the state must be WRITE and a pending
   output byte is dropped. S is the status read that ended the wait. */
static int WriteStep(int S) {
  if (S < 0)
    return 0;
  if (!Minimum)
    S = IN_STATUS(); /* fresh status read for the state test */
  if ((S & ST_STATE) != ST_WRITE)
    return 0;
  if (!Minimum)
    S = IN_STATUS(); /* fresh status read for the OBF test */
  if (S & ST_OBF)
    (void)IN_DATA();
  return 1;
}

/* One request: Frame (Length bytes) in, the answer into Answer (room for
   Room bytes); returns the answer's length or -1. */
static int Exchange(const unsigned char *Frame, int Length, unsigned char *Answer, int Room) {
  int S, i, n = 0;

  S = WAIT_IBF_CLEAR();
  if (S < 0)
    return -1;
  if (!Minimum)
    S = IN_STATUS();
  if (S & ST_OBF)
    (void)IN_DATA();
  OUT_STATUS(CC_WRITE_START);
  if (!WriteStep(WAIT_IBF_CLEAR()))
    return -1;
  for (i = 0; i < Length - 1; i++) {
    OUT_DATA(Frame[i]);
    if (!WriteStep(WAIT_IBF_CLEAR()))
      return -1;
  }
  OUT_STATUS(CC_WRITE_END);
  if (!WriteStep(WAIT_IBF_CLEAR()))
    return -1;
  OUT_DATA(Frame[Length - 1]);

  for (;;) {
    int State;
    S = WAIT_IBF_CLEAR();
    if (S < 0)
      return -1;
    if (!Minimum)
      S = IN_STATUS(); /* fresh status read for the state test */
    State = S & ST_STATE;
    if (State != ST_READ && State != ST_IDLE)
      return -1;
    if (!Minimum || !(S & ST_OBF)) {
      if (WAIT_OBF_SET() < 0)
        return -1;
    }
    if (State == ST_IDLE) {
      (void)IN_DATA(); /* the dummy byte that closes the answer */
      return n;
    }
    if (n >= Room)
      return -1;
    Answer[n++] = IN_DATA();
    OUT_DATA(CC_READ);
  }
}

/* A Storage request; returns the answer data length (after the completion
   code, which must be 0) or -1. */
static int Request(unsigned char Cmd, const unsigned char *Data, int DataLen, unsigned char *Out) {
  unsigned char Frame[2 + 3 + PIECE], Answer[3 + 1 + PIECE + 8];
  int n;
  Frame[0] = NETFN_STORAGE << 2;
  Frame[1] = Cmd;
  memcpy(Frame + 2, Data, (size_t)DataLen);
  n = Exchange(Frame, 2 + DataLen, Answer, (int)sizeof Answer);
  if (n < 3 || Answer[1] != Cmd || Answer[2] != 0) {
    fprintf(stderr, "kcs_probe: command 0x%02X failed (answer length %d, completion code 0x%02X)\n",
            Cmd, n, n >= 3 ? Answer[2] : 0);
    return -1;
  }
  memcpy(Out, Answer + 3, (size_t)(n - 3));
  return n - 3;
}

static int Usage(FILE *To, int Status) {
  fprintf(To, "usage: kcs_probe design|minimum -o FILE | -i FILE [-p1 HEX] [-p2 HEX]\n");
  return Status;
}

int main(int argc, char **argv) {
  const char *SaveFile = NULL, *ImageFile = NULL;
  unsigned char Info[8], Req[3 + PIECE], Got[1 + PIECE + 8];
  unsigned char *Area;
  unsigned Size, Offset;
  int i;

  if (argc == 2 && strcmp(argv[1], "--help") == 0)
    return Usage(stdout, 0);
  if (argc < 4)
    return Usage(stderr, 2);
  if (strcmp(argv[1], "minimum") == 0)
    Minimum = 1;
  else if (strcmp(argv[1], "design") != 0)
    return Usage(stderr, 2);
  for (i = 2; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "-o") == 0)
      SaveFile = argv[i + 1];
    else if (strcmp(argv[i], "-i") == 0)
      ImageFile = argv[i + 1];
    else if (strcmp(argv[i], "-p1") == 0)
      DataPort = (unsigned short)strtoul(argv[i + 1], NULL, 16);
    else if (strcmp(argv[i], "-p2") == 0)
      StatusPort = (unsigned short)strtoul(argv[i + 1], NULL, 16);
    else
      return Usage(stderr, 2);
  }
  if (i != argc || (SaveFile == NULL) == (ImageFile == NULL))
    return Usage(stderr, 2);
  if (ioperm(DataPort, 1, 1) != 0 || ioperm(StatusPort, 1, 1) != 0) {
    perror("kcs_probe: ioperm");
    return 1;
  }

  Req[0] = 0; /* FRU device 0 */
  if (Request(CMD_AREA_INFO, Req, 1, Info) < 3)
    return 1;
  Size = Info[0] | (Info[1] << 8);
  if (Size == 0)
    return 1;
  Area = (unsigned char *)calloc(Size, 1);
  if (Area == NULL)
    return 1;

  if (ImageFile != NULL) {
    FILE *f = fopen(ImageFile, "rb");
    size_t Length;
    if (f == NULL)
      return 1;
    Length = fread(Area, 1, Size, f);
    fclose(f);
    if (Length == 0)
      return 1;
    Size = (unsigned)Length;
  }

  for (Offset = 0; Offset < Size; Offset += PIECE) {
    unsigned char Count = (unsigned char)(Size - Offset < PIECE ? Size - Offset : PIECE);
    Req[0] = 0;
    Req[1] = (unsigned char)(Offset & 0xFF);
    Req[2] = (unsigned char)(Offset >> 8);
    if (SaveFile != NULL) {
      Req[3] = Count;
      if (Request(CMD_READ_DATA, Req, 4, Got) < 1 || Got[0] != Count)
        return 1;
      memcpy(Area + Offset, Got + 1, Count);
    } else {
      memcpy(Req + 3, Area + Offset, Count);
      if (Request(CMD_WRITE_DATA, Req, 3 + Count, Got) < 1 || Got[0] != Count)
        return 1;
    }
  }

  if (SaveFile != NULL) {
    FILE *f = fopen(SaveFile, "wb");
    if (f == NULL || fwrite(Area, 1, Size, f) != Size || fclose(f) != 0)
      return 1;
  }
  free(Area);
  return 0;
}
