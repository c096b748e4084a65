#!/usr/bin/env python3
"""Times shell commands round-robin: each round runs every command once, so
that a change in the shared machine's load falls on all of them alike
(hyperfine runs one command's runs together). Prints, per command, the
smallest and the median wall time and CPU time of its runs.

Usage: round_robin.py ROUNDS COMMAND...
"""
import resource
import statistics
import subprocess
import sys
import time

rounds, commands = int(sys.argv[1]), sys.argv[2:]
wall = {c: [] for c in commands}
cpu = {c: [] for c in commands}
for _ in range(rounds):
    for command in commands:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall[command].append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[command].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
for command in commands:
    print(f"min {min(wall[command]):.3f} s  median {statistics.median(wall[command]):.3f} s  "
          f"cpu min {min(cpu[command]):.3f} s  {command}")
