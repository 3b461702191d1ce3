#!/usr/bin/env python3
"""Times whole processes in turn: every command once per round, RUNS rounds,
all pinned to the same cores; prints the median wall time of each in ms.

  alternate_runs.py RUNS CORES TABLE

CORES is a list such as 8-13; TABLE has a line per command:
NAME<TAB>OUTPUT<TAB>COMMAND..., OUTPUT being the file its standard output
goes to (- for /dev/null) and COMMAND split as a shell would split it (no
shell runs: its start would be timed too)."""
import os
import shlex
import statistics
import subprocess
import sys
import time


def cores(text):
    chosen = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    return chosen


def main():
    runs, pinned, table = int(sys.argv[1]), cores(sys.argv[2]), sys.argv[3]
    os.sched_setaffinity(0, pinned)
    commands = []
    with open(table) as lines:
        for line in lines:
            if line.strip():
                name, output, command = line.rstrip("\n").split("\t", 2)
                commands.append((name, output, shlex.split(command)))
    times = {name: [] for name, _, _ in commands}
    for _ in range(runs):
        for name, output, argv in commands:
            with open(os.devnull if output == "-" else output, "wb") as out:
                start = time.perf_counter()
                subprocess.run(argv, stdout=out, stderr=subprocess.DEVNULL, check=False)
                times[name].append((time.perf_counter() - start) * 1000)
    for name, _, _ in commands:
        print(f"{name}\t{statistics.median(times[name]):.1f}")


main()
