/*
 * Gives the DOS build its way to the machine: INT 21h calls, the BIOS tick count, segment
 * addresses and data segments with a 4 GB limit. Callers fill a register record, turn their near
 * pointers into segment and offset with DosFarPointer, and read results and the carry flag from
 * the same record after DosCall. Once DosEnterFlat has run, m_Flat makes DosCall set the wide
 * limits up again after each call.
 */
#include "dos_machine.h"

/* What the start-up code and DosCall use before DosStart clears the bss: in
   the initialised data, below 64 KB. */
#define DOS_EARLY __attribute__((section(".data.early")))

extern "C" {
uint16_t g_DosPspSegment;
uint16_t g_DosMemoryTop;
DOS_EARLY unsigned char g_DosCommandTail[128] = {0};
}

// Sits in the early data because DosCall reads it even before the bss is cleared.
static DOS_EARLY int m_Flat = 0;

/* Descriptor 8: base 0, limit 4 GB (4 KB granules), present, ring 0,
   writable data, 16-bit (so that SS keeps using SP). */
static const uint8_t m_Gdt[16]
    __attribute__((aligned(8))) = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x92, 0x8F, 0};

uint16_t DosDataSegment(void) {
  uint16_t Segment;
  __asm__("movw %%ds, %0" : "=r"(Segment));
  return Segment;
}

uint16_t DosCodeSegment(void) {
  uint16_t Segment;
  __asm__("movw %%cs, %0" : "=r"(Segment));
  return Segment;
}

static uint32_t Linear(const void *p) { return (uint32_t)DosDataSegment() * 16 + (uint32_t)p; }

// The offset is at most 15, which leaves nearly a whole 64 KB segment after it. With DS 0x1234, p
// 0x10005 is linear 0x22345, so segment 0x2234 and offset 5. The linear address must lie below 1
// MB for the segment to fit in 16 bits.
void DosFarPointer(const void *p, uint16_t *pSegment, uint16_t *pOffset) {
  uint32_t Address = Linear(p);
  *pSegment = (uint16_t)(Address >> 4);
  *pOffset = (uint16_t)(Address & 15);
}

// SMSW can be executed in V86 mode, where reading CR0 would fault; protection enabled under a
// 16-bit DOS program means V86.
int DosInV86(void) {
  uint16_t Msw;
  __asm__ __volatile__("smsw %0" : "=r"(Msw));
  return (Msw & 1) != 0;
}

int DosFlat(void) { return m_Flat; }

// Needs real mode: LGDT and writes to CR0 are privileged and fault in V86 mode, which DosInV86
// detects. Interrupts stay off throughout, since the real-mode vector table does not serve
// protected mode.
void DosEnterFlat(void) {
  // LGDT reads six bytes, so the base must follow the limit without padding.
  struct __attribute__((packed)) {
    uint16_t Limit;
    uint32_t Base;
  } Gdtr = {sizeof m_Gdt - 1, Linear(m_Gdt)};
  // This one value goes back into SS as well as DS, so the stack must share the data segment.
  uint16_t Segment = DosDataSegment();
  /* Into protected mode without touching CS, load the flat descriptor into
     the data and stack registers, and straight back: real mode keeps the
     limits, and reloading the segment values restores the bases. */
  __asm__ __volatile__("pushfl\n\t"
                       "cli\n\t"
                       "lgdtl %1\n\t"
                       "movl %%cr0, %%eax\n\t"
                       "orb $1, %%al\n\t"
                       "movl %%eax, %%cr0\n\t"
                       "jmp 1f\n"
                       "1:\n\t"
                       "movw $8, %%dx\n\t"
                       "movw %%dx, %%ds\n\t"
                       "movw %%dx, %%es\n\t"
                       "movw %%dx, %%fs\n\t"
                       "movw %%dx, %%gs\n\t"
                       "movw %%dx, %%ss\n\t"
                       "andb $0xFE, %%al\n\t"
                       "movl %%eax, %%cr0\n\t"
                       "jmp 2f\n"
                       "2:\n\t"
                       "movw %w0, %%ds\n\t"
                       "movw %w0, %%es\n\t"
                       "movw %w0, %%fs\n\t"
                       "movw %w0, %%gs\n\t"
                       "movw %w0, %%ss\n\t"
                       "popfl"
                       :
                       : "b"(Segment), "m"(Gdtr)
                       : "eax", "edx", "memory", "cc");
  m_Flat = 1;
}

// The record must be reachable through SS. EBP is pushed before the interrupt and popped after it,
// as DOS may change it; POP leaves the flags alone, so PUSHFW still stores DOS's carry. DS and ES
// as DOS leaves them are not written back to the record.
void DosCall(DosRegs_T *pRegs) {
  uint32_t p = (uint32_t)pRegs;
  /* EBP points at the record: it addresses through SS, which stays ours
     while DS and ES hold the call's segments. */
  __asm__ __volatile__("pushl %%ebp\n\t"
                       "pushw %%ds\n\t"
                       "pushw %%es\n\t"
                       "movl %%eax, %%ebp\n\t"
                       "pushl %%ebp\n\t"
                       "movl 4(%%ebp), %%ebx\n\t"
                       "movl 8(%%ebp), %%ecx\n\t"
                       "movl 12(%%ebp), %%edx\n\t"
                       "movl 16(%%ebp), %%esi\n\t"
                       "movl 20(%%ebp), %%edi\n\t"
                       "movw 26(%%ebp), %%es\n\t"
                       "movl 0(%%ebp), %%eax\n\t"
                       "movw 24(%%ebp), %%ds\n\t"
                       "int $0x21\n\t"
                       "popl %%ebp\n\t"
                       "pushfw\n\t"
                       "popw 28(%%ebp)\n\t"
                       "movl %%eax, 0(%%ebp)\n\t"
                       "movl %%ebx, 4(%%ebp)\n\t"
                       "movl %%ecx, 8(%%ebp)\n\t"
                       "movl %%edx, 12(%%ebp)\n\t"
                       "movl %%esi, 16(%%ebp)\n\t"
                       "movl %%edi, 20(%%ebp)\n\t"
                       "popw %%es\n\t"
                       "popw %%ds\n\t"
                       "popl %%ebp"
                       : "+a"(p)
                       :
                       : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
  // Code that runs under INT 21h may switch modes itself and leave 64 KB limits behind.
  if (m_Flat)
    DosEnterFlat();
}

// Dx can be an offset into the program's own data segment, which DS and ES both hold. Returns 1 on
// carry, when AX is the error code.
int DosCallAx(uint16_t Ax, uint16_t Dx, uint16_t *pAx) {
  DosRegs_T Regs = {};
  Regs.eax = Ax;
  Regs.edx = Dx;
  Regs.ds = DosDataSegment();
  Regs.es = Regs.ds;
  DosCall(&Regs);
  if (pAx != NULL)
    *pAx = (uint16_t)Regs.eax;
  return (Regs.flags & DOS_CARRY) != 0;
}

// Reaches the BIOS data area through ES with a small offset, so it works without the flat limits.
uint32_t DosBiosTicks(void) {
  uint32_t Ticks;
  __asm__ __volatile__("pushfw\n\t"
                       "cli\n\t"
                       "pushw %%es\n\t"
                       "movw $0x40, %%ax\n\t"
                       "movw %%ax, %%es\n\t"
                       "movl %%es:0x6C, %%eax\n\t"
                       "popw %%es\n\t"
                       "popfw"
                       : "=a"(Ticks));
  return Ticks;
}

// Only the low byte of Status reaches DOS: 256 ends as 0, -1 as 255. The loop keeps control from
// ever returning to the caller.
void DosExit(int Status) {
  for (;;)
    DosCallAx((uint16_t)(0x4C00 | (Status & 0xFF)), 0, NULL);
}
