/* Start-up of VUDARIDO.EXE. DOS enters at CS:_start with DS = ES = the PSP
   and SS:SP in the data segment (dos.ld), which begins at the first
   paragraph after the code. Copy the command tail into the data segment,
   then call DosStart(PSP, first paragraph beyond our memory), which clears
   the bss and never returns. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    %cs, %bx
        addw    $__data_para, %bx       /* bx: the data segment */
        movw    %bx, %es
        movw    $0x80, %si              /* PSP:80h, the length byte, then the tail */
        movw    $g_DosCommandTail, %di
        movw    $128, %cx
        rep     movsb
        movw    %ds, %ax                /* the PSP */
        movzwl  0x02, %edx              /* PSP:2 */
        movzwl  %ax, %eax

        cli
        movw    %bx, %ss
        movl    $__stack_top, %esp
        sti
        movw    %bx, %ds
        xorl    %ebp, %ebp
        calll   DosStart                /* regparm: EAX, EDX */
0:      hlt
        jmp     0b

/* INT 23h, Ctrl-C or Ctrl-Break seen by DOS: counted, and the interrupted
   DOS call goes on (dos_signals.cpp). */
        .globl  DosBreakHandler
DosBreakHandler:
        pushw   %ds
        pushw   %ax
        movw    %cs:m_DataSegment, %ax
        movw    %ax, %ds
        incw    g_DosBreaks
        popw    %ax
        popw    %ds
        iret

        .globl  DosSetBreakSegment
/* void DosSetBreakSegment(void): the handler's way to the data segment. */
DosSetBreakSegment:
        movw    %ds, %cs:m_DataSegment
        retl
m_DataSegment:
        .word   0

        .section .note.GNU-stack, "", @progbits
