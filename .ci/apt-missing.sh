# Sourced by the .ci/*-deps.sh scripts: install_missing NAME PACKAGE... installs
# the Debian packages named (none: nothing to do) with apt-get, through sudo
# when not root, and says so under NAME.
install_missing() {
  local name=$1
  shift
  [ $# -gt 0 ] || return 0
  export DEBIAN_FRONTEND=noninteractive
  local sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "$name: installing $*"
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "$@"
}
