// The small DOS of the Bochs test: just enough of DOS for VUDARIDO.EXE.
//
// No DOS kernel is packaged in Debian, so the test boots this instead. The
// boot sector loads it to 0800:0000, the emulator a RAM disk to 2 MB (the layout is
// e2e/minidos/minidos.py's); it loads VUDARIDO.EXE from the disk as DOS loads
// an MZ program (PSP at 1000h, the command tail, all memory up to the BIOS's
// top), and serves the INT 21h calls the program makes: console and file
// handles over the RAM disk, the vectors, date and time, exit. Everything the
// program prints and every file it leaves is reported on the emulator's debug
// port (E9h) as "@@" lines, and the emulator is stopped at the exit.
//
// The RAM disk is reached only with the BIOS's block move (INT 15h, AH=87h),
// and every INT 21h returns with 64 KB segment limits (minidos_start.S): the
// program's own flat real mode is what the test is about.
#include <stddef.h>
#include <stdint.h>

extern "C" {
void MiniInt21Entry(void);
void MiniIret(void);
void MiniFault06(void);
void MiniFault0C(void);
void MiniFault0D(void);
uint8_t g_MiniCarry;
uint8_t g_MiniFault;
uint16_t g_MiniFaultIp, g_MiniFaultCs;
}

enum {
  KERNEL_BASE = 0x8000, /* linear address of our segment */
  PSP_SEGMENT = 0x1000, /* the program's PSP */
  DISK_BASE = 0x200000, /* the RAM disk as loaded: header, then the files */
  DISK_FILES = 24,
  NEW_FILES = 0x300000, /* files made by the program, DISK_SLOT bytes each */
  DISK_SLOT = 0x20000,
  MAX_HANDLES = 20,
  NAME_SIZE = 16,
  PATH_SIZE = 128
};

/* The RAM disk's header, as minidos.py lays it out. */
struct DiskEntry_T {
  char Name[NAME_SIZE]; /* empty: no file */
  uint32_t Size;
  uint32_t Address; /* linear */
} __attribute__((packed));
struct DiskHeader_T {
  char Magic[8]; /* "VUDDISK1" */
  uint32_t Count;
  uint8_t Tail[128]; /* the command tail, as in the PSP at 80h */
  uint8_t Console;   /* 1: standard error is the console, a device */
  uint32_t Ticks;    /* not 0: the BIOS tick count to start the program at */
  uint16_t BreakAt;  /* not 0: Ctrl-C is seen during this INT 21h call */
  uint8_t Pad[109];
  DiskEntry_T Files[DISK_FILES];
} __attribute__((packed));

/* The registers of the caller, as minidos_start.S pushes them. */
struct MiniFrame_T {
  uint16_t ds, es;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
} __attribute__((packed));

struct Handle_T {
  int Open;
  int File;
  uint32_t Position;
};

static DiskHeader_T m_Disk;
static Handle_T m_Handles[MAX_HANDLES];
static uint8_t m_Bounce[4];
static uint32_t m_TempCount;
static uint32_t m_NewFiles; /* slots given out at NEW_FILES */
static uint32_t m_StartTicks;
static uint16_t m_Calls;

/* A descriptor with base 0 and a 64 KB limit, for ResetLimits. */
static const uint8_t m_Gdt64k[16]
    __attribute__((aligned(8))) = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x92, 0, 0};
extern "C" {
struct __attribute__((packed)) {
  uint16_t Limit;
  uint32_t Base;
} g_MiniGdtr = {15, 0};
}

/* ----------------------------------------------------------------------- */
/* Memory and ports                                                        */

/* What the compiler calls for a copy of a record. */
extern "C" void *memcpy(void *pTo, const void *pFrom, size_t Size) {
  uint8_t *d = (uint8_t *)pTo;
  const uint8_t *s = (const uint8_t *)pFrom;
  while (Size-- != 0)
    *d++ = *s++;
  return pTo;
}
extern "C" void *memset(void *pTo, int Value, size_t Size) {
  uint8_t *d = (uint8_t *)pTo;
  while (Size-- != 0)
    *d++ = (uint8_t)Value;
  return pTo;
}

static void Out8(uint16_t Port, uint8_t Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}

static uint32_t Linear(const void *p) { return KERNEL_BASE + (uint32_t)(uintptr_t)p; }

static uint8_t PeekByte(uint32_t Address) {
  uint8_t Value;
  __asm__ __volatile__("pushw %%es\n\t"
                       "movw %w1, %%es\n\t"
                       "movb %%es:(%w2), %0\n\t"
                       "popw %%es"
                       : "=q"(Value)
                       : "r"((uint16_t)(Address >> 4)), "b"((uint16_t)(Address & 15)));
  return Value;
}

static void PokeByte(uint32_t Address, uint8_t Value) {
  __asm__ __volatile__("pushw %%es\n\t"
                       "movw %w0, %%es\n\t"
                       "movb %2, %%es:(%w1)\n\t"
                       "popw %%es"
                       :
                       : "r"((uint16_t)(Address >> 4)), "b"((uint16_t)(Address & 15)), "q"(Value)
                       : "memory");
}

static void SetDescriptor(uint8_t *d, uint32_t Base) {
  d[0] = 0xFF;
  d[1] = 0xFF;
  d[2] = (uint8_t)Base;
  d[3] = (uint8_t)(Base >> 8);
  d[4] = (uint8_t)(Base >> 16);
  d[5] = 0x93;
  d[6] = 0;
  d[7] = (uint8_t)(Base >> 24);
}

/* The BIOS's block move of an even count of up to 64 KB. */
static void BiosMove(uint32_t From, uint32_t To, uint32_t Bytes) {
  static uint8_t Gdt[48];
  for (int i = 0; i < 48; i++)
    Gdt[i] = 0;
  SetDescriptor(Gdt + 16, From);
  SetDescriptor(Gdt + 24, To);
  uint16_t Ax = 0x8700;
  __asm__ __volatile__("int $0x15"
                       : "+a"(Ax)
                       : "c"((uint16_t)(Bytes / 2)), "S"(Gdt)
                       : "memory", "cc");
}

/* Any count: the even part by the BIOS, an odd last byte by hand. */
static void Move(uint32_t From, uint32_t To, uint32_t Bytes) {
  while (Bytes >= 2) {
    uint32_t Piece = Bytes > 0x8000 ? 0x8000 : (Bytes & ~1u);
    BiosMove(From, To, Piece);
    From += Piece;
    To += Piece;
    Bytes -= Piece;
  }
  if (Bytes == 1) {
    if (From < 0x100000) {
      m_Bounce[0] = PeekByte(From);
      m_Bounce[1] = 0;
      if (To < 0x100000)
        PokeByte(To, m_Bounce[0]);
      else
        BiosMove(Linear(m_Bounce), To, 2); /* the byte after it lies in the slot */
    } else {
      BiosMove(From, Linear(m_Bounce), 2);
      PokeByte(To, m_Bounce[0]);
    }
  }
}

/* ----------------------------------------------------------------------- */
/* The report on the debug port                                            */

static void PutText(const char *s) {
  while (*s != 0)
    Out8(0xE9, (uint8_t)*s++);
}

static void PutHex(uint32_t Value, int Digits) {
  static const char HEX[] = "0123456789abcdef";
  for (int i = Digits - 1; i >= 0; i--)
    Out8(0xE9, (uint8_t)HEX[(Value >> (4 * i)) & 15]);
}

/* "@@" Tag, then the bytes at the linear Address in hexadecimal. */
static void PutBytes(const char *Tag, uint32_t Address, uint32_t Length) {
  while (Length > 0) {
    uint32_t Piece = Length > 64 ? 64 : Length;
    PutText("@@");
    PutText(Tag);
    PutText(" ");
    for (uint32_t i = 0; i < Piece; i++)
      PutHex(Address < 0x100000 ? PeekByte(Address + i) : 0, 2);
    PutText("\n");
    Address += Piece;
    Length -= Piece;
  }
}

/* The BIOS tick count at 0040:006C, read or set with interrupts off. */
static uint32_t ReadTicks(void) {
  uint32_t Ticks = 0;
  __asm__ __volatile__("cli");
  for (int i = 3; i >= 0; i--)
    Ticks = Ticks << 8 | PeekByte(0x46C + (uint32_t)i);
  __asm__ __volatile__("sti");
  return Ticks;
}

static void SetTicks(uint32_t Ticks) {
  __asm__ __volatile__("cli");
  for (int i = 0; i < 4; i++)
    PokeByte(0x46C + (uint32_t)i, (uint8_t)(Ticks >> (8 * i)));
  __asm__ __volatile__("sti");
}

static uint32_t Slot(int File) { return m_Disk.Files[File].Address; }
static int Used(int File) { return m_Disk.Files[File].Name[0] != 0; }

[[noreturn]] static void Stop(uint32_t Status) {
  static uint8_t Line[64];
  for (int f = 0; f < DISK_FILES; f++) {
    DiskEntry_T *e = &m_Disk.Files[f];
    if (!Used(f))
      continue;
    PutText("@@F ");
    PutText(e->Name);
    PutText(" ");
    PutHex(e->Size, 8);
    PutText("\n");
    for (uint32_t Done = 0; Done < e->Size; Done += 64) {
      uint32_t Piece = e->Size - Done > 64 ? 64 : e->Size - Done;
      BiosMove(Slot(f) + Done, Linear(Line), (Piece + 1) & ~1u);
      PutBytes("D", Linear(Line), Piece);
    }
  }
  PutText("@@X ");
  PutHex(Status, 2);
  PutText("\n@@K ");
  PutHex(m_StartTicks, 8);
  PutText(" ");
  PutHex(ReadTicks(), 8);
  PutText("\n");
  /* Bochs stops on this string at port 8900h; QEMU on isa-debug-exit. */
  for (const char *s = "Shutdown"; *s != 0; s++)
    Out8(0x8900, (uint8_t)*s);
  Out8(0xF4, 0);
  for (;;)
    __asm__ __volatile__("cli; hlt");
}

extern "C" [[noreturn]] void MiniFaulted(void) {
  PutText("@@T ");
  PutHex(g_MiniFault, 2);
  PutText(" ");
  PutHex(g_MiniFaultCs, 4);
  PutText(":");
  PutHex(g_MiniFaultIp, 4);
  PutText("\n");
  Stop(0xFF);
}

/* ----------------------------------------------------------------------- */
/* Names and files                                                         */

static uint32_t FarAddress(uint16_t Segment, uint32_t Offset) {
  return ((uint32_t)Segment << 4) + (Offset & 0xFFFF);
}

/* The caller's name at Address as the disk keeps it: upper case, without a
   drive or a leading ".\". 0 when it names a directory the disk has not. */
static int TakeName(uint32_t Address, char *pName) {
  char Path[PATH_SIZE];
  int n = 0, Start = 0;
  for (; n < PATH_SIZE - 1; n++) {
    char c = (char)PeekByte(Address + n);
    if (c == 0)
      break;
    Path[n] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
  }
  Path[n] = 0;
  if (n >= 2 && Path[1] == ':')
    Start = 2;
  if (Path[Start] == '.' && (Path[Start + 1] == '\\' || Path[Start + 1] == '/'))
    Start += 2;
  if (n - Start <= 0 || n - Start >= NAME_SIZE)
    return 0;
  for (int i = Start; i < n; i++) {
    if (Path[i] == '\\' || Path[i] == '/')
      return 0;
    pName[i - Start] = Path[i];
  }
  pName[n - Start] = 0;
  return 1;
}

static int SameName(const char *a, const char *b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

static int FindFile(const char *Name) {
  for (int f = 0; f < DISK_FILES; f++)
    if (Used(f) && SameName(m_Disk.Files[f].Name, Name))
      return f;
  return -1;
}

static int NewFile(const char *Name) {
  int f = FindFile(Name);
  if (f < 0)
    for (f = 0; f < DISK_FILES && Used(f); f++)
      ;
  if (f >= DISK_FILES)
    return -1;
  DiskEntry_T *e = &m_Disk.Files[f];
  int i = 0;
  for (; Name[i] != 0; i++)
    e->Name[i] = Name[i];
  e->Name[i] = 0;
  e->Size = 0;
  e->Address = NEW_FILES + m_NewFiles++ * DISK_SLOT; /* a new file has room to grow */
  return f;
}

static int NewHandle(int File) {
  for (int h = 5; h < MAX_HANDLES; h++)
    if (!m_Handles[h].Open) {
      m_Handles[h].Open = 1;
      m_Handles[h].File = File;
      m_Handles[h].Position = 0;
      return h;
    }
  return -1;
}

static Handle_T *GetHandle(uint32_t Number) {
  return Number < MAX_HANDLES && m_Handles[Number].Open ? &m_Handles[Number] : NULL;
}

/* ----------------------------------------------------------------------- */
/* INT 21h                                                                 */

static void SetVector(int Number, uint16_t Segment, uint16_t Offset) {
  uint32_t At = (uint32_t)Number * 4;
  PokeByte(At, (uint8_t)Offset);
  PokeByte(At + 1, (uint8_t)(Offset >> 8));
  PokeByte(At + 2, (uint8_t)Segment);
  PokeByte(At + 3, (uint8_t)(Segment >> 8));
}

static uint16_t Vector16(uint32_t At) { return (uint16_t)(PeekByte(At) | PeekByte(At + 1) << 8); }

static void Fail(MiniFrame_T *f, uint16_t Code) {
  f->eax = (f->eax & 0xFFFF0000u) | Code;
  g_MiniCarry = 1;
}

static void SetAx(MiniFrame_T *f, uint32_t Value) {
  f->eax = (f->eax & 0xFFFF0000u) | (Value & 0xFFFF);
}

static void OpenFile(MiniFrame_T *f, int Create) {
  char Name[NAME_SIZE];
  int File, Handle;
  if (!TakeName(FarAddress(f->ds, f->edx), Name))
    return Fail(f, 3);
  File = Create ? NewFile(Name) : FindFile(Name);
  if (File < 0)
    return Fail(f, Create ? 4 : 2);
  if ((Handle = NewHandle(File)) < 0)
    return Fail(f, 4);
  SetAx(f, (uint32_t)Handle);
}

static void ReadWrite(MiniFrame_T *f, int Write) {
  uint32_t Number = f->ebx & 0xFFFF, Count = f->ecx & 0xFFFF;
  uint32_t Buffer = FarAddress(f->ds, f->edx);
  if (Write && (Number == 1 || Number == 2)) {
    PutBytes(Number == 1 ? "O" : "E", Buffer, Count);
    return SetAx(f, Count);
  }
  Handle_T *h = GetHandle(Number);
  if (h == NULL)
    return Fail(f, 6);
  DiskEntry_T *e = &m_Disk.Files[h->File];
  if (Write) {
    if (Count == 0) { /* DOS: a write of nothing cuts the file here */
      e->Size = h->Position;
      return SetAx(f, 0);
    }
    uint32_t Room = Slot(h->File) >= NEW_FILES ? (uint32_t)DISK_SLOT : e->Size; /* loaded: as is */
    if (h->Position + Count > Room)
      Count = h->Position < Room ? Room - h->Position : 0; /* the disk is full */
    Move(Buffer, Slot(h->File) + h->Position, Count);
    h->Position += Count;
    if (h->Position > e->Size)
      e->Size = h->Position;
  } else {
    Count = h->Position >= e->Size
                ? 0
                : (e->Size - h->Position < Count ? e->Size - h->Position : Count);
    Move(Slot(h->File) + h->Position, Buffer, Count);
    h->Position += Count;
  }
  SetAx(f, Count);
}

static void Seek(MiniFrame_T *f) {
  Handle_T *h = GetHandle(f->ebx & 0xFFFF);
  if (h == NULL)
    return Fail(f, 6);
  int32_t Offset = (int32_t)(((f->ecx & 0xFFFF) << 16) | (f->edx & 0xFFFF));
  int32_t Base = (f->eax & 0xFF) == 0   ? 0
                 : (f->eax & 0xFF) == 1 ? (int32_t)h->Position
                                        : (int32_t)m_Disk.Files[h->File].Size;
  h->Position = (uint32_t)(Base + Offset);
  SetAx(f, h->Position);
  f->edx = (f->edx & 0xFFFF0000u) | (h->Position >> 16);
}

static void Rename(MiniFrame_T *f) {
  char Old[NAME_SIZE], New[NAME_SIZE];
  if (!TakeName(FarAddress(f->ds, f->edx), Old) || !TakeName(FarAddress(f->es, f->edi), New))
    return Fail(f, 3);
  int File = FindFile(Old);
  if (File < 0)
    return Fail(f, 2);
  if (FindFile(New) >= 0)
    return Fail(f, 5);
  for (int i = 0; i < NAME_SIZE; i++)
    m_Disk.Files[File].Name[i] = New[i];
}

static void CreateTemp(MiniFrame_T *f) {
  uint32_t Path = FarAddress(f->ds, f->edx), End = Path;
  while (PeekByte(End) != 0)
    End++;
  const char *Digits = "0123456789";
  uint32_t n = ++m_TempCount;
  char Name[9] = {'V', 'T', '0', '0', '0', '0', '0', '0', 0};
  for (int i = 7; i >= 2; i--, n /= 10)
    Name[i] = Digits[n % 10];
  for (int i = 0; i <= 8; i++)
    PokeByte(End + i, (uint8_t)Name[i]);
  OpenFile(f, 1);
}

static void TrueName(MiniFrame_T *f) {
  char Name[NAME_SIZE];
  if (!TakeName(FarAddress(f->ds, f->esi), Name))
    return Fail(f, 3);
  uint32_t To = FarAddress(f->es, f->edi);
  PokeByte(To, 'A');
  PokeByte(To + 1, ':');
  PokeByte(To + 2, '\\');
  int i = 0;
  for (; Name[i] != 0; i++)
    PokeByte(To + 3 + i, (uint8_t)Name[i]);
  PokeByte(To + 3 + i, 0);
}

extern "C" void MiniInt21(MiniFrame_T *f) {
  uint8_t Ah = (uint8_t)(f->eax >> 8), Al = (uint8_t)f->eax;
  char Name[NAME_SIZE];
  g_MiniCarry = 0;
  /* DOS calls INT 23h when it sees Ctrl-C during a call; a handler that
     returns with IRET lets the call go on. */
  if (++m_Calls == m_Disk.BreakAt)
    __asm__ __volatile__("int $0x23");
  switch (Ah) {
  case 0x02:
    m_Bounce[2] = (uint8_t)f->edx;
    PutBytes("O", Linear(m_Bounce + 2), 1);
    break;
  case 0x09: {
    uint32_t At = FarAddress(f->ds, f->edx), Length = 0;
    while (PeekByte(At + Length) != '$')
      Length++;
    PutBytes("O", At, Length);
    break;
  }
  case 0x25:
    SetVector(Al, f->ds, (uint16_t)f->edx);
    break;
  case 0x35:
    f->ebx = (f->ebx & 0xFFFF0000u) | Vector16((uint32_t)Al * 4);
    f->es = Vector16((uint32_t)Al * 4 + 2);
    break;
  case 0x2A: /* 2026-12-24, a Thursday */
    f->ecx = (f->ecx & 0xFFFF0000u) | 2026;
    f->edx = (f->edx & 0xFFFF0000u) | (12 << 8) | 24;
    f->eax = (f->eax & 0xFFFFFF00u) | 4;
    break;
  case 0x2C:
    f->ecx = (f->ecx & 0xFFFF0000u) | (12 << 8);
    f->edx &= 0xFFFF0000u;
    break;
  case 0x30:
    SetAx(f, 5);
    break;
  case 0x3C:
    OpenFile(f, 1);
    break;
  case 0x3D:
    OpenFile(f, 0);
    break;
  case 0x3E: {
    Handle_T *h = GetHandle(f->ebx & 0xFFFF);
    if (h == NULL)
      return Fail(f, 6);
    h->Open = 0;
    break;
  }
  case 0x3F:
    ReadWrite(f, 0);
    break;
  case 0x40:
    ReadWrite(f, 1);
    break;
  case 0x41: {
    int File;
    if (!TakeName(FarAddress(f->ds, f->edx), Name) || (File = FindFile(Name)) < 0)
      return Fail(f, 2);
    m_Disk.Files[File].Name[0] = 0;
    break;
  }
  case 0x42:
    Seek(f);
    break;
  case 0x43:
    if (!TakeName(FarAddress(f->ds, f->edx), Name) || FindFile(Name) < 0)
      return Fail(f, 2);
    f->ecx = (f->ecx & 0xFFFF0000u) | 0x20;
    break;
  case 0x44: /* the standard handles are files here, as when redirected */
    if (Al != 0 || ((f->ebx & 0xFFFF) > 2 && GetHandle(f->ebx & 0xFFFF) == NULL))
      return Fail(f, Al != 0 ? 1 : 6);
    f->edx &= 0xFFFF0000u;
    if ((f->ebx & 0xFFFF) == 2 && m_Disk.Console)
      f->edx |= 0x80 | 0x02; /* a device: the console's output */
    break;
  case 0x4C:
    Stop(Al);
  case 0x56:
    Rename(f);
    break;
  case 0x5A:
    CreateTemp(f);
    break;
  case 0x60:
    TrueName(f);
    break;
  case 0x68:
    break;
  default:
    Fail(f, 1);
    break;
  }
}

/* ----------------------------------------------------------------------- */
/* Loading the program                                                     */

extern "C" [[noreturn]] void MiniMain(void) {
  static uint8_t Psp[256];
  static uint8_t Header[32];
  g_MiniGdtr.Base = Linear(m_Gdt64k);
  BiosMove(DISK_BASE, Linear(&m_Disk), sizeof m_Disk);
  if (m_Disk.Magic[0] != 'V' || m_Disk.Magic[7] != '1') {
    PutText("@@T no RAM disk\n");
    Stop(0xFF);
  }
  int Exe = FindFile("VUDARIDO.EXE");
  if (Exe < 0) {
    PutText("@@T no VUDARIDO.EXE\n");
    Stop(0xFF);
  }
  BiosMove(Slot(Exe), Linear(Header), sizeof Header);
  uint32_t Pages = Header[4] | Header[5] << 8, Last = Header[2] | Header[3] << 8;
  uint32_t FileSize = Last != 0 ? (Pages - 1) * 512 + Last : Pages * 512;
  uint32_t HeaderSize = (uint32_t)(Header[8] | Header[9] << 8) * 16;
  uint16_t LoadSegment = PSP_SEGMENT + 0x10;
  Move(Slot(Exe) + HeaderSize, (uint32_t)LoadSegment << 4, FileSize - HeaderSize);

  uint16_t TopKb;
  __asm__ __volatile__("int $0x12" : "=a"(TopKb));
  uint16_t Top = (uint16_t)(TopKb * 64);
  for (int i = 0; i < 256; i++)
    Psp[i] = 0;
  Psp[0] = 0xCD;
  Psp[1] = 0x20;
  Psp[2] = (uint8_t)Top;
  Psp[3] = (uint8_t)(Top >> 8);
  for (int i = 0; i < 128; i++)
    Psp[0x80 + i] = m_Disk.Tail[i];
  Move(Linear(Psp), (uint32_t)PSP_SEGMENT << 4, sizeof Psp);

  m_Disk.Files[Exe].Name[0] = 0; /* not reported back */
  SetVector(0x21, KERNEL_BASE >> 4, (uint16_t)(uintptr_t)MiniInt21Entry);
  SetVector(0x23, KERNEL_BASE >> 4, (uint16_t)(uintptr_t)MiniIret);
  SetVector(0x06, KERNEL_BASE >> 4, (uint16_t)(uintptr_t)MiniFault06);
  SetVector(0x0C, KERNEL_BASE >> 4, (uint16_t)(uintptr_t)MiniFault0C);
  SetVector(0x0D, KERNEL_BASE >> 4, (uint16_t)(uintptr_t)MiniFault0D);

  uint16_t Ss = (uint16_t)(LoadSegment + (Header[14] | Header[15] << 8));
  uint16_t Sp = (uint16_t)(Header[16] | Header[17] << 8);
  uint16_t Ip = (uint16_t)(Header[20] | Header[21] << 8);
  uint16_t Cs = (uint16_t)(LoadSegment + (Header[22] | Header[23] << 8));
  if (m_Disk.Ticks != 0)
    SetTicks(m_Disk.Ticks);
  m_StartTicks = ReadTicks();
  __asm__ __volatile__("cli\n\t"
                       "movw %w0, %%ss\n\t"
                       "movw %w1, %%sp\n\t"
                       "sti\n\t"
                       "pushw %w2\n\t"
                       "pushw %w3\n\t"
                       "movw %w4, %%ds\n\t"
                       "movw %w4, %%es\n\t"
                       "lretw"
                       :
                       : "b"(Ss), "c"(Sp), "d"(Cs), "S"(Ip), "D"((uint16_t)PSP_SEGMENT));
  for (;;)
    ;
}
