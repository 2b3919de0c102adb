#!/bin/sh
# The pre-OS builds carry only the words that apply there: no Linux advice
# (modprobe, /proc/ioports, lockdown, Secure Boot) in
# vudarido.efi or VUDARIDO.EXE. The Linux binary, which must have them, shows
# that the search finds what it looks for.
# Usage: preos_words_test.sh LINUX_BINARY PREOS_BINARY...  (77: none built)
linux=$1
shift
linux_words='modprobe|/proc/ioports|lockdown|Secure Boot'
if ! strings "$linux" | grep -Eq "$linux_words"; then
  echo "the Linux binary $linux shows none of the Linux advice: the search is broken" >&2
  exit 1
fi
checked=0
status=0
for binary in "$@"; do
  [ -f "$binary" ] || continue
  checked=$((checked + 1))
  found=$(strings "$binary" | grep -E "$linux_words")
  if [ -n "$found" ]; then
    echo "$binary carries Linux advice:" >&2
    echo "$found" >&2
    status=1
  fi
done
[ "$checked" -eq 0 ] && exit 77
exit $status
