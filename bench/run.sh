#!/bin/sh
# Builds the benchmark programs and runs the benchmarks; the tables go to
# standard output (docs/benchmarks.md holds those of a run on record).
#   bench/run.sh [BUILD_DIR]      (default: build-bench beside bench/)
# Needs root for the installs: the VM's tools (.ci/e2e-deps.sh) and ipmitool
# (bench/install-ipmitool.sh), ipmi_sim and ansible-core for the fleet
# (.ci/lan-deps.sh, .ci/fleet-deps.sh), each skipped when already there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDARIDO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target vudarido sim_bench kcs_probe kcs_probe_layered run_timed \
  ipmi_dev_probe >/dev/null
echo "## Simulated BMC"
echo
"$build/bench/sim_bench"
bash "$root/.ci/e2e-deps.sh" >&2
sh "$root/bench/install-ipmitool.sh" >&2
echo
# The VM benchmarks import their helpers from the package e2e/vudarido_e2e.
export PYTHONPATH="$root/e2e${PYTHONPATH:+:$PYTHONPATH}"
echo "## QEMU VM"
echo
python3 "$root/bench/run_vm_bench.py" --vudarido "$build/vudarido" \
  --probe "$build/bench/kcs_probe" --sizes 65535,8192 --runs 7 --boots 5 \
  --tools vudarido,probe-design,probe-minimum,ipmitool,probe-layered --port-check
echo
echo "## The kernel's IPMI device"
echo
python3 "$root/bench/run_kernel_bench.py" --vudarido "$build/vudarido" \
  --timer "$build/bench/run_timed" --sizes 65535,1024 --runs 7 --boots 5
echo
echo "## A fleet through Ansible"
echo
bash "$root/.ci/lan-deps.sh" >&2
bash "$root/.ci/fleet-deps.sh" >&2
PYTHONPATH="$root/e2e/lan:$root/ansible/tests/e2e" python3 "$root/bench/run_fleet_bench.py" \
  --vudarido "$build/vudarido" --hosts 1,16 --runs 7
echo
echo "## The whole box over the network"
echo
python3 "$root/bench/box_bench.py" --tool "$build/vudarido" --reps 20
echo
echo "## The whole box in the VM"
echo
python3 "$root/bench/run_box_vm_bench.py" --vudarido "$build/vudarido" --timer "$build/bench/run_timed" --runs 7
