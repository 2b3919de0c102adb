"""Helpers that the end-to-end runners (e2e/run_*.py) and the VM benchmarks (bench/run_*.py) share.

    vm       boot a small Linux VM under QEMU, run command lines in it, bring back the results
    uefi     boot QEMU's UEFI firmware whose shell runs a script from a FAT disk image
    minidos  run VUDARIDO.EXE under the small DOS of e2e/minidos in Bochs or QEMU
    cases    the Case and Machine records of the VM runners, the test data (pattern, the sample image)
    lines    the lines the tool prints on standard output, as the runners expect them
             (the result lines read from tests/result_lines.txt)
    kcs      the KCS ports, the counting of their accesses and the count worked out from frame lengths
    bench    what the VM benchmarks share: ipmitool in the guest, run_timed's times, the tables' numbers

The runners in e2e/ find the package beside them (Python puts a script's own folder first on its
path); the benchmarks in bench/ are started with e2e/ on PYTHONPATH (bench/run.sh does so).
"""
