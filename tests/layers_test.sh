#!/bin/sh
# Calls go downward: front end, FRU requests, the transport table, KCS, the
# platform. This checks the includes that say so: a file of src/platform or
# src/rt includes only headers of the platform, of src/rt and the leaf
# headers at src/ (types.h, builds.h, checksum.h); KCS
# and FRUFILE only their own header, types.h and the platform's; FRU and the
# transports nothing of the front end or the steps; and nothing above the
# platform includes a header of one platform (platform/linux/, uefi/, dos/),
# only the contract at platform/'s root, but for the Linux build's transport
# table, which names the Linux entries.
# The exceptions below say why they stand.
# Usage: layers_test.sh SOURCE_DIR
src=$(realpath "$1/src")
status=0
seen=0 # includes checked

# FILE HEADER pairs (paths below src/) allowed across the rules.
exceptions='
platform/dos/dos_main.cpp frontend/VUDARIDO.h
platform/dos/dos_main.cpp reports/reasons.h
platform/uefi/uefi_vudarido.cpp frontend/VUDARIDO.h
steps/FRUFILE.cpp reports/result_lines.h
'
# platform/dos/dos_main.cpp, platform/uefi/uefi_vudarido.cpp: a pre-OS
#   program's entry runs the front end's main, and DOS words a fatal stop as
#   any reason is worded.
# steps/FRUFILE.cpp: the file module prints its own lines, through the one table
#   of result lines (which knows nothing above it, and which --json sends to
#   standard error).

# Each quoted include of FILE (below src/) as a path below src/.
includes() {
  dir=$(dirname "$1")
  [ -r "$src/$1" ] || { echo "cannot read $src/$1" >&2; echo "?unreadable"; return; }
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$1" |
    while read -r header; do
      if [ -e "$src/$dir/$header" ]; then
        realpath -m --relative-to="$src" "$src/$dir/$header"
      else
        echo "$header"
      fi
    done
}

# check FILE PATTERN WHY: every include of FILE must match the extended
# regular expression PATTERN (or be an exception).
check() {
  for header in $(includes "$1"); do
    seen=$((seen + 1))
    echo "$header" | grep -Eq "$2" && continue
    echo "$exceptions" | grep -qx "$1 $header" && continue
    echo "$1 includes $header: $3" >&2
    status=1
  done
}

cd "$src" || exit 1
files=$(find platform rt sim -name '*.h' -o -name '*.cpp' | sort)
[ -n "$files" ] || { echo "no files under $src/platform: the search is broken" >&2; exit 1; }
for f in $files; do
  check "$f" '^(platform/|rt/|sim/|types\.h$|builds\.h$|checksum\.h$)' "a header above the platform"
done
for f in transports/kcs/KCS.h transports/kcs/KCS.cpp steps/FRUFILE.h steps/FRUFILE.cpp; do
  check "$f" "^(${f%.*}\.h|types\.h|platform/.*)$" "a header above its module"
done
for f in transports/*.h transports/*.cpp transports/*/*.h transports/*/*.cpp; do
  [ -e "$f" ] || continue
  for header in $(includes "$f"); do
    case "$header" in
    frontend/* | steps/*)
      echo "$exceptions" | grep -qx "$f $header" && continue
      echo "$f includes $header: the front end" >&2
      status=1
      ;;
    esac
  done
done
# Above the platform, only its contract.
for f in $(find . -path ./platform -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort); do
  [ "$f" = transports/transports_linux.cpp ] && continue
  for header in $(includes "$f"); do
    case "$header" in
    platform/linux/* | platform/uefi/* | platform/dos/*)
      echo "$f includes $header: a platform's own header; include the contract at platform/" >&2
      status=1
      ;;
    esac
  done
done
if [ "$seen" -lt 100 ]; then
  echo "only $seen includes found: the search is broken" >&2
  exit 1
fi
exit $status
