/* Entry points of the small DOS: its start (jumped to from the boot sector
   at 0800:0000), INT 21h, and the processor faults a program in real mode
   can meet (a segment limit broken: 0Ch, 0Dh; an invalid opcode: 06h). */
        .code16
        .section .startup, "ax"
        .globl  MiniStart
MiniStart:
        cli
        cld
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $0x7FF0, %esp
        sti
        calll   MiniMain
0:      hlt
        jmp     0b

/* INT 21h: the caller's registers go into a frame on the kernel's stack
   (MiniFrame_T), MiniInt21 works on it, and the carry it leaves goes into
   the caller's flags. On the way back the data and stack registers get
   real mode's 64 KB limits again, as a memory manager or a disk cache that
   passes through protected mode leaves them: a program in flat real mode
   must set its limits again after every DOS call. */
        .globl  MiniInt21Entry
MiniInt21Entry:
        movw    %ss, %cs:m_UserSs
        movl    %esp, %cs:m_UserEsp
        pushw   %cs
        popw    %ss
        movl    $0x7FF0, %esp
        pushal
        pushw   %es
        pushw   %ds
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movl    %esp, %eax
        calll   MiniInt21
        popw    %ds
        popw    %es
        popal
        movw    %cs:m_UserSs, %ss
        movl    %cs:m_UserEsp, %esp
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFFE, 6(%bp)
        testb   $1, %cs:g_MiniCarry
        jz      1f
        orw     $1, 6(%bp)
1:      popw    %bp
        call    ResetLimits
        iret

/* The segment registers with 64 KB limits, their values kept. */
ResetLimits:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushfw
        cli
        movw    %ss, %cs:m_TempSs
        lgdtl   %cs:g_MiniGdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    $8, %bx
        movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %fs
        movw    %bx, %gs
        movw    %bx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     3f
3:      movw    %cs:m_TempSs, %ss
        popfw
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        ret

        .globl  MiniFault06, MiniFault0C, MiniFault0D
MiniFault06:
        movb    $0x06, %cs:g_MiniFault
        jmp     4f
MiniFault0C:
        movb    $0x0C, %cs:g_MiniFault
        jmp     4f
MiniFault0D:
        movb    $0x0D, %cs:g_MiniFault
4:      popw    %cs:g_MiniFaultIp
        popw    %cs:g_MiniFaultCs
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $0x7FF0, %esp
        calll   MiniFaulted

        .globl  MiniIret
MiniIret:
        iret

m_UserSs:       .word 0
m_UserEsp:      .long 0
m_TempSs:       .word 0

        .section .note.GNU-stack, "", @progbits
