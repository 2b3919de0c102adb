/* VUDARIDO.EXE: an MZ header, then the code, which runs in a segment of its
   own from offset 0, then the data, in a second segment that begins at the
   first paragraph after the code. The data segment holds the initialised
   data, then the stack (so that SP stays below 64 KB), then the bss, which
   may go on past 64 KB: the program runs in flat real mode (dos_main.cpp),
   and its heap follows the bss. No relocations: the start-up code finds the
   data segment from CS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x5000;
HEADER_SIZE = 32;

SECTIONS
{
  .text 0 : AT(HEADER_SIZE) {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  __text_end = .;
  __data_para = (__text_end + 15) >> 4; /* the data segment, from CS */

  .data 0 : AT(HEADER_SIZE + (__data_para << 4)) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_end = .;
  __file_size = HEADER_SIZE + (__data_para << 4) + __data_end;

  .stack (NOLOAD) : {
    . += STACK_SIZE;
  }
  __stack_top = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }

  /* The header DOS reads: the load image is the file after the header; CS:IP
     and SS:SP are relative to where DOS loads it; the memory past the image
     is the stack and the bss at least, and all there is at most. */
  .header 0 : AT(0) {
    SHORT(0x5A4D)
    SHORT(__file_size % 512)
    SHORT((__file_size + 511) / 512)
    SHORT(0)                                   /* relocations */
    SHORT(HEADER_SIZE / 16)
    SHORT((__bss_end - __data_end + 15) / 16)  /* paragraphs needed */
    SHORT(0xFFFF)                              /* paragraphs wanted */
    SHORT(__data_para)                         /* SS */
    SHORT(__stack_top)                         /* SP */
    SHORT(0)                                   /* checksum */
    SHORT(_start)                              /* IP */
    SHORT(0)                                   /* CS */
    SHORT(0x1C)                                /* relocation table */
    SHORT(0)                                   /* overlay */
    . = HEADER_SIZE;
  }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.fini_array*) *(.dtors) }
}

ASSERT(__text_end <= 0x10000, "the code does not fit its 64 KB real-mode segment (VUDARIDO.map: what takes it)")
ASSERT(__stack_top <= 0xFFF0, "data and stack do not fit the first 64 KB of their segment")
