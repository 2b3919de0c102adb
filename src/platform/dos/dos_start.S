/* Start-up of VUDARIDO.COM. DOS enters at PSP:0100 with CS = DS = ES = SS =
   the PSP. The data segment follows the code (dos.ld): clear its bss, copy
   the command tail and what the PSP says of memory into it, move the stack
   there and call DosStart, which never returns. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    %cs, %ax
        movw    $__data_para, %bx
        addw    %ax, %bx                /* bx: the data segment */
        movw    $__image_paras, %cx
        addw    %ax, %cx                /* first paragraph past the stack */
        jc      1f
        cmpw    0x02, %cx               /* PSP:2, first paragraph beyond our memory */
        ja      1f

        movw    %bx, %es
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep     stosb
        movw    $0x80, %si              /* length byte, then the tail */
        movw    $g_DosCommandTail, %di
        movw    $128, %cx
        rep     movsb
        movw    %cs, %es:g_DosPspSegment
        movw    0x02, %ax
        movw    %ax, %es:g_DosMemoryTop

        cli
        movw    %bx, %ss
        movl    $__stack_top, %esp
        sti
        movw    %bx, %ds
        xorl    %ebp, %ebp
        calll   DosStart
0:      hlt
        jmp     0b

1:      movw    $2f, %dx                /* DS = CS here */
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
2:      .ascii  "vudarido: not enough memory to start\r\n$"

/* INT 23h, Ctrl-C or Ctrl-Break seen by DOS: counted, and the interrupted
   DOS call goes on (dos_interrupt.cpp). */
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
