/* The small DOS of the Bochs test: one segment at 0800h (linear 8000h), code
   from offset 0, then data, bss and the stack below 8000h (the program
   under test is loaded at 10000h). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(MiniStart)
SECTIONS
{
  .text 0 : { KEEP(*(.startup)) *(.text .text.*) }
  .data : { *(.rodata .rodata.*) *(.data .data.*) }
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) }
}
ASSERT(__bss_end <= 0x7000, "the small DOS must stay below 7000h of its segment")
