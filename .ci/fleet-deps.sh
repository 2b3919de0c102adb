#!/usr/bin/env bash
# Installs what the Ansible collection's tests (label fleet) need, when it is
# missing: Debian's ansible-core and pytest, and Chromium, in which the audit's
# HTML page is opened (headless, nothing downloaded at test time). Safe to run
# again.
set -euo pipefail
. "$(dirname "$0")/apt-missing.sh"
need=()
command -v ansible-playbook >/dev/null 2>&1 || need+=(ansible-core)
command -v pytest-3 >/dev/null 2>&1 || need+=(python3-pytest)
command -v chromium >/dev/null 2>&1 || need+=(chromium)
install_missing fleet-deps "${need[@]}"
