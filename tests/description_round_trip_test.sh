#!/bin/sh
# Every image of samples/ and of the fixtures under fuzz/corpus that passes
# the check, through its --json document and --from into a new file: the new
# file decodes to the same document (the run's part aside), and, as all of
# these are laid out as the tool lays them out or at the offsets their
# documents give, holds the same bytes.
#   description_round_trip_test.sh TOOL SOURCE_DIR
set -eu
tool=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v jq >/dev/null 2>&1 || { echo "jq is missing (.ci/deps.sh installs it)"; exit 77; }
failed=0
tried=0
for image in "$src"/samples/*.bin "$src"/fuzz/corpus/*/*.bin; do
  "$tool" --file "$image" --check >/dev/null 2>&1 || continue
  tried=$((tried + 1))
  rm -f "$work/copy.bin"
  "$tool" --file "$image" --json 2>/dev/null |
    "$tool" --from - --file "$work/copy.bin" >/dev/null 2>"$work/err" || {
    echo "FAILED: $image: --from refused its document: $(cat "$work/err")"
    failed=1
    continue
  }
  "$tool" --file "$image" --json 2>/dev/null | jq -S 'del(.run)' >"$work/a.json"
  "$tool" --file "$work/copy.bin" --json 2>/dev/null | jq -S 'del(.run)' >"$work/b.json"
  if ! cmp -s "$work/a.json" "$work/b.json"; then
    echo "FAILED: $image: the copy decodes otherwise"
    diff "$work/a.json" "$work/b.json" | head -20
    failed=1
  elif ! cmp -s "$image" "$work/copy.bin"; then
    echo "FAILED: $image: the copy decodes the same, but its bytes differ"
    failed=1
  fi
done
echo "$tried images read back through their descriptions"
[ "$tried" -gt 0 ] || exit 1
exit $failed
