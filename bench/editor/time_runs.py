#!/usr/bin/env python3
"""Whole-process figures of a command, optionally beside a second one.

    time_runs.py [-n RUNS] [--vs 'COMMAND B'] -- COMMAND A ...

Runs A (and B, in turn: A B A B ...) after one run of each that is not
counted, with the kernel's accounting of each finished run (wait4), and prints the minimum, median and maximum of
user, system and processor seconds, wall seconds and peak resident memory
(MiB), then the ratios A/B taken pair by pair, so that a comparison holds
while the machine's speed drifts. Quote the medians; a wide spread means a
noisy machine. The peak of a run counts the runner's own memory, which the
child shares until it starts its program: the "peak floor" line gives it.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time

FIGURES = ("user s", "sys s", "cpu s", "wall s", "peak MiB")


def run_once(command):
    # The kernel's own accounting of the finished child, in microseconds.
    started = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    child.returncode = 0  # reaped here
    return {"user s": usage.ru_utime, "sys s": usage.ru_stime, "cpu s": usage.ru_utime + usage.ru_stime,
            "wall s": wall, "peak MiB": usage.ru_maxrss / 1024}


def print_rows(name, runs):
    for figure in FIGURES:
        values = [r[figure] for r in runs]
        print(f"{name} {figure:9} {min(values):9.3f} {statistics.median(values):9.3f} {max(values):9.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-n", type=int, default=5, help="counted runs of each command")
    parser.add_argument("--vs", help="a second command, split as a shell splits words")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command_a = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command_a:
        parser.error("no command")
    command_b = shlex.split(args.vs) if args.vs else None
    print(f"A = {' '.join(command_a)}")
    if command_b:
        print(f"B = {' '.join(command_b)}")
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"peak floor: {run_once(['true'])['peak MiB']:.1f} MiB")
    run_once(command_a)
    if command_b:
        run_once(command_b)
    runs_a, runs_b = [], []
    for _ in range(args.n):
        runs_a.append(run_once(command_a))
        if command_b:
            runs_b.append(run_once(command_b))
    print(f"{'':11} {'min':>9} {'median':>9} {'max':>9}   ({args.n} runs each)")
    print_rows("A", runs_a)
    if command_b:
        print_rows("B", runs_b)
        for figure in ("cpu s", "wall s", "peak MiB"):
            ratios = [a[figure] / b[figure] for a, b in zip(runs_a, runs_b) if b[figure] > 0]
            if ratios:
                print(f"A/B {figure:9} {min(ratios):9.3f} {statistics.median(ratios):9.3f} {max(ratios):9.3f}")
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
