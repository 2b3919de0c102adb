#!/bin/sh
# Fails when a string instruction of VUDARIDO.elf, outside the start-up code
# (which runs before flat real mode, on the first 64 KB), addresses memory
# with 16-bit SI or DI: in flat real mode it would miss buffers past 64 KB.
set -eu
objdump -d -Mi8086 "$1" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2 }
  fn != "<_start>:" && fn != "<DosBreakHandler>:" && /[:(]\(%[sd]i\)|%es:\(%di\)|%ds:\(%si\)/ {
    print "16-bit string addressing in " fn ": " $0; bad = 1
  }
  END { exit bad }'
