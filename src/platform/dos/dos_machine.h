// The DOS machine under the program: DOS calls, the segments, flat real mode.
//
// The program is an MZ .EXE of two segments (dos.ld): code, then data with
// the stack. Data pointers are 32-bit offsets from the data segment's base; the
// heap lies past the first 64 KB of them, which real mode reaches only once
// DS, ES, FS, GS and SS have the 4 GB limit of flat ("unreal") mode.
#ifndef VUDARIDO_DOS_MACHINE_H
#define VUDARIDO_DOS_MACHINE_H

#include <stddef.h>
#include <stdint.h>

/* Set by the start-up code before DosStart runs. */
extern "C" {
extern uint16_t g_DosPspSegment;
extern uint16_t g_DosMemoryTop;             /* PSP:2, first paragraph beyond our memory */
extern unsigned char g_DosCommandTail[128]; /* PSP:80h: length, text, CR */
}

/* The registers of one INT 21h call; the segments are paragraph numbers. */
typedef struct DosRegs_T {
  uint32_t eax, ebx, ecx, edx, esi, edi;
  uint16_t ds, es;
  uint16_t flags; /* after the call; bit 0 is the carry, DOS's failure */
} DosRegs_T;

enum { DOS_CARRY = 1 };

/* The data segment, as set up by the start-up code, and the code's. */
uint16_t DosDataSegment(void);
uint16_t DosCodeSegment(void);

/* A data pointer as a real-mode segment and an offset below 16, so that a
   transfer of up to DOS_CHUNK bytes from it stays within the segment. */
void DosFarPointer(const void *p, uint16_t *pSegment, uint16_t *pOffset);
enum { DOS_CHUNK = 0x8000 };

/* INT 21h with *pRegs; afterwards flat real mode is restored (a DOS that
   passes through protected mode, as a disk cache may, leaves the limits at
   64 KB). */
void DosCall(DosRegs_T *pRegs);
/* The same with AX and DX only; the carry flag's state is returned, AX in
 *pAx (may be null). */
int DosCallAx(uint16_t Ax, uint16_t Dx, uint16_t *pAx);

/* 1 when the processor runs in virtual 8086 mode (EMM386 and the like):
   flat real mode cannot be had there. */
int DosInV86(void);
/* Gives DS, ES, FS, GS and SS the 4 GB limit (not under V86). */
void DosEnterFlat(void);
/* Whether the program runs in flat real mode. */
int DosFlat(void);

/* The BIOS tick count (0040:006C), read with interrupts off. */
uint32_t DosBiosTicks(void);

/* Ends the program with Status. */
[[noreturn]] void DosExit(int Status);

#endif
