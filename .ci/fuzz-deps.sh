#!/usr/bin/env bash
# Installs what the fuzz build needs when it is missing: clang, and the
# libFuzzer runtime of clang's own version. Safe to run again.
set -euo pipefail
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
updated=
install() {
  export DEBIAN_FRONTEND=noninteractive
  [ -n "$updated" ] || { $SUDO apt-get update -q; updated=1; }
  $SUDO apt-get install -y -q --no-install-recommends "$@"
}
# Whether clang links a fuzz target with both sanitizers.
links() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null >/dev/null 2>&1
}
command -v clang++ >/dev/null 2>&1 || install clang
if ! links; then
  install "libfuzzer-$(clang++ -dumpversion | cut -d. -f1)-dev"
  links || { echo "fuzz-deps: clang still cannot link a libFuzzer target" >&2; exit 1; }
fi
