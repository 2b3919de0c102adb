#!/usr/bin/env bash
# The Debian package as an administrator gets it: built with
# `dpkg-buildpackage -us -uc -b` from a copy of the source tree, checked with
# lintian, installed with dpkg into a scratch root, then the installed tool,
# manual page and completion used from there, and the package removed again.
#
#   package_test.sh SOURCE_DIR WORK_DIR
#
# Exit 0 when all holds, 1 on the first fault (with what was seen), 77 when a
# tool it needs is missing (.ci/pkg-deps.sh installs them).
set -euo pipefail

src=$(cd "$1" && pwd)
work=$2

for tool in dpkg-buildpackage dpkg-checkbuilddeps dpkg-parsechangelog lintian dpkg dh readelf cmp; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is missing (bash .ci/pkg-deps.sh installs it)"
    exit 77
  fi
done
if ! missing=$(cd "$src" && dpkg-checkbuilddeps 2>&1); then
  echo "SKIPPED: $missing"
  exit 77
fi

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/vudarido"
work=$(cd "$work" && pwd)
tree=$work/vudarido

# A copy of what a checkout holds (build directories and other ignored files
# left out), so that the build's files and the .deb stay out of the source.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z -co --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null) | tar -x -C "$tree"
else
  (cd "$src" && tar -c --exclude='./build*' --exclude='./.git' .) | tar -x -C "$tree"
fi

version=$(cd "$tree" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
deb=$work/vudarido_${version}_${arch}.deb

echo "== dpkg-buildpackage -us -uc -b ($version, $arch)"
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  fail "dpkg-buildpackage (whole log: $work/build.log)"
fi
[ -f "$deb" ] || fail "no $deb after the build"
grep -E 'tests passed|tests failed' "$work/build.log" || true

echo "== lintian"
lintian --fail-on error,warning --info "$work/vudarido_${version}_${arch}.changes" ||
  fail "lintian reports errors or warnings"

echo "== dpkg -i into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null)
[ "$(id -u)" = 0 ] || dpkg_root+=(--force-not-root)
"${dpkg_root[@]}" -i "$deb" || fail "dpkg -i"
"${dpkg_root[@]}" -L vudarido

bin=$root/usr/bin/vudarido
doc=$root/usr/share/doc/vudarido
for f in "$bin" "$root/usr/share/man/man1/vudarido.1.gz" \
  "$root/usr/share/bash-completion/completions/vudarido" "$doc/copyright" \
  "$doc/benchmarks.md.gz" "$doc/examples/sample-fru.bin"; do
  [ -e "$f" ] || fail "the package does not install ${f#"$root"}"
done
# The installed README names only what the package ships: each path it gives
# is installed, and it points into no source tree.
readme=$doc/README.md
[ -e "$readme" ] || readme=$doc/README.md.gz
[ -e "$readme" ] || fail "the package does not install ${doc#"$root"}/README.md"
readme_text=$(zcat -f "$readme")
for path in $(grep -o '/usr/share/[A-Za-z0-9_./-]*[A-Za-z0-9_]' <<<"$readme_text" | sort -u); do
  [ -e "$root$path" ] || [ -e "$root$path.gz" ] || fail "the installed README names $path, which the package does not install"
done
if grep -nE '(^|[ `(])(\.ci|ansible|e2e|bench|tests|docs|src)/|\]\([^)/]+/' <<<"$readme_text"; then
  fail "the installed README points into the source tree"
fi
# The --json document's keys (dh_compress leaves a small document as it is).
[ -e "$doc/fru-json.md.gz" ] || [ -e "$doc/fru-json.md" ] ||
  fail "the package does not install ${doc#"$root"}/fru-json.md"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qw bash-completion <<<"$recommends" || fail "the package does not recommend bash-completion"
if readelf -l "$bin" | grep -q INTERP; then
  fail "the installed binary is not linked statically"
fi

echo "== the installed vudarido"
out=$("$bin" --version) || fail "vudarido --version exits $?"
echo "$out"
[ "$out" = "VUDARIDO FRU Inventory Area Utility, Version $upstream" ] ||
  fail "--version does not say the package's version $upstream"

run=$work/run
mkdir -p "$run"
cp "$doc/examples/sample-fru.bin" "$run/area.bin"
out=$("$bin" --sim "$run/area.bin" -o "$run/backup.bin") || fail "the --sim save exits $?"
echo "$out"
grep -qx '  FRU Repository File Created Successfully!' <<<"$out" || fail "no result line of the save"
cmp "$doc/examples/sample-fru.bin" "$run/backup.bin" || fail "the backup is not the simulated area"

# An update of the simulated area with every byte of the backup changed.
LC_ALL=C tr '\000-\377' '\001-\377\000' <"$run/backup.bin" >"$run/new.bin"
cmp -s "$run/new.bin" "$run/backup.bin" && fail "the test image equals the backup"
"$bin" --sim "$run/area.bin" -i "$run/new.bin" --verify >/dev/null || fail "the --sim update exits $?"
cmp "$run/new.bin" "$run/area.bin" || fail "the simulated area does not hold the image"

# The README's pipe: with --json standard output is the document alone.
if command -v jq >/dev/null 2>&1; then
  "$bin" --file "$doc/examples/sample-fru.bin" --json | jq -e .run >/dev/null ||
    fail "the --json output of the sample does not parse"
fi

echo "== the installed manual page and completion"
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vudarido.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns: $warnings"
  MANWIDTH=80 man -l "$root/usr/share/man/man1/vudarido.1.gz" 2>/dev/null | grep -q -- '--sim' ||
    fail "the manual page does not render"
fi
words=$(bash -c 'source "$1" && COMP_WORDS=(vudarido --ver) && COMP_CWORD=1 && _vudarido &&
  echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/vudarido")
[ "$words" = "--verify --version" ] || fail "the completion offers '$words' for --ver"

echo "== dpkg -r"
"${dpkg_root[@]}" -r vudarido || fail "dpkg -r"
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "dpkg -r leaves $left"
echo "PASSED"
