/* VUDARIDO.COM: code in the program's segment from 0x100 (after the PSP),
   data, stack and the start of the heap in a segment of their own that
   begins at the first paragraph after the code. Offsets of both are 16-bit;
   the heap goes on past 64 KB in flat real mode (dos_main.cpp). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x3000;

SECTIONS
{
  .text 0x100 : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  __text_end = .;

  .data 0 : AT(ALIGN(__text_end, 16)) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_load = LOADADDR(.data);
  __data_para = __data_load >> 4;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_top = __bss_end + STACK_SIZE;
  /* Paragraphs from the PSP to the end of the stack: what DOS must give. */
  __image_paras = __data_para + (__stack_top >> 4);

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.fini_array*) *(.dtors) }
}

ASSERT(__text_end <= 0x10000, "the code does not fit its 64 KB segment")
ASSERT(__stack_top <= 0xFFF0, "data, bss and stack do not fit their 64 KB segment")
ASSERT(__data_load - 0x100 + SIZEOF(.data) <= 0xFF00, "a .COM file holds at most 65280 bytes")
