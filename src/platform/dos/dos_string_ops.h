/* Included before every source of the DOS build. The compiler emits the
   one-byte string instructions (movsb in a copying loop) without operands,
   and the assembler then gives them real mode's 16-bit SI and DI: past 64 KB
   in flat real mode they would reach the wrong bytes. These macros make them
   use ESI and EDI. (check_string_ops.sh fails the build on any string
   instruction left with 16-bit addresses.) */
__asm__(".irp op, movsb, movsw, movsl, stosb, stosw, stosl, lodsb, lodsw, lodsl, scasb, scasw, "
        "scasl, cmpsb, cmpsw, cmpsl\n"
        ".macro \\op\n"
        "\taddr32 \\op\n"
        ".endm\n"
        ".endr\n");
