#!/usr/bin/env python3
"""Times find and replace all of the suite beside grep, sed and vim on the
same files, in one run.

Find: a 100 MiB Pascal-like text (make_pascal_text.py) with the only match,
"QuillNeedle", in a line near its end. The suite's search (find_bench) runs
on the text in memory, once as one block and once line by line through lines
held in place; grep reads the file from the page cache. CPU seconds, best of
three.
  plain        QuillNeedle          against  grep -cF QuillNeedle
  icase        quillneedle          against  grep -ciF quillneedle
  regex        Quill[N]e+dle        against  grep -cE 'Quill[N]e+dle'
  regex_icase  quill[n]e+dle        against  grep -ciE 'quill[n]e+dle'
  regex_set_first [QX]uill[N]e+dle  against  grep -cE '[QX]uill[N]e+dle'

Replace all: a 10 MiB text with 100 000 occurrences of "QXQ", each replaced
by "Quill": in the editing control (loaded beforehand; the time is the
command alone) against sed -i and vim -es ':%s', whose times include reading
and writing the file. Processor (user + system) and wall seconds, the median
of --runs runs of each, taken in turn; the search alone is shown beside the
editor's figure. The three results are compared byte for byte.

Usage: compare_find.py [--bench PATH] [--runs N]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WORK = os.path.join(ROOT, "build", "bench-search")
GREP = {
    "plain": ["-cF", "QuillNeedle"],
    "icase": ["-ciF", "quillneedle"],
    "regex": ["-cE", "Quill[N]e+dle"],
    "regex_icase": ["-ciE", "quill[n]e+dle"],
    "regex_set_first": ["-cE", "[QX]uill[N]e+dle"],
}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cpu_and_wall(command, **kwargs):
    before = children_cpu()
    start = time.monotonic()
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return children_cpu() - before, time.monotonic() - start


def timed(command, runs=3, env=None):
    best = None
    for _ in range(runs):
        before = children_cpu()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, env=env)
        cpu = children_cpu() - before
        best = cpu if best is None else min(best, cpu)
    return best


def make_texts():
    os.makedirs(WORK, exist_ok=True)
    maker = os.path.join(ROOT, "bench", "make_pascal_text.py")
    base = os.path.join(WORK, "pascal.txt")
    if not os.path.exists(base):
        subprocess.run([sys.executable, maker, base, "100"], check=True)
    needle = os.path.join(WORK, "needle.txt")
    if not os.path.exists(needle):
        with open(base, "rb") as f:
            data = f.read()
        cut = data.rfind(b"\n", 0, len(data) - 1000) + 1
        with open(needle, "wb") as f:
            f.write(data[:cut] + b"  QuillNeedle := 42;\n" + data[cut:])
    small = os.path.join(WORK, "replace.txt")
    if not os.path.exists(small):
        tmp = os.path.join(WORK, "p10.txt")
        subprocess.run([sys.executable, maker, tmp, "10"], check=True)
        with open(tmp, "rb") as f:
            lines = f.read().split(b"\n")
        marked, count = [], 0
        for i, line in enumerate(lines):
            if count < 100000 and i * 100000 // len(lines) >= count and line:
                line = line + b" QXQ"
                count += 1
            marked.append(line)
        with open(small, "wb") as f:
            f.write(b"\n".join(marked))
    return needle, small


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = args.bench
    if bench is None:
        for tree in ("replace-rel", "search-rel", "release"):
            candidate = os.path.join(ROOT, "build", tree, "bench", "search", "find_bench")
            if os.path.exists(candidate):
                bench = candidate
                break
    if not bench or not os.path.exists(bench):
        sys.exit("find_bench not found: build it (scripts/build.sh release find_bench) or pass --bench")
    needle, small = make_texts()
    ours_out = os.path.join(WORK, "replace.ours")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILL_REPLACE_OUT=ours_out)
    out = subprocess.run([bench, needle], capture_output=True, env=env, check=True).stdout.decode()
    results = {}
    for line in out.splitlines():
        parts = line.split()
        results[(parts[0], parts[1])] = (float(parts[2]), float(parts[3]), int(parts[4]))
    c_env = dict(os.environ, LC_ALL="C")
    print("find in %s (%.1f MiB), CPU seconds" % (needle, os.path.getsize(needle) / 1048576.0))
    print("%-16s %10s %10s %10s %8s %8s" % ("case", "block", "lines", "grep", "x grep", "found at"))
    for name, grep_args in GREP.items():
        block = results[(name, "block")]
        lines = results[(name, "lines")]
        grep = timed(["grep"] + grep_args + [needle], env=c_env)
        print("%-16s %10.4f %10.4f %10.4f %8.2f %8d" % (name, block[0], lines[0], grep,
                                                      max(block[0], lines[0]) / grep if grep else 0, block[2]))

    sed_copy = os.path.join(WORK, "replace.sed")
    vim_copy = os.path.join(WORK, "replace.vim")
    figures = {"editor": [], "search alone": [], "sed": [], "vim": []}
    count = 0
    for _ in range(args.runs):
        out = subprocess.run([bench, "-", small], capture_output=True, env=env, check=True).stdout.decode()
        for line in out.splitlines():
            parts = line.split()
            if parts[:2] == ["replace", "editor"]:
                figures["editor"].append((float(parts[2]), float(parts[3])))
                count = int(parts[4])
            elif parts[:2] == ["replace", "scan_buffer"]:
                figures["search alone"].append((float(parts[2]), float(parts[3])))
        shutil.copyfile(small, sed_copy)
        figures["sed"].append(cpu_and_wall(["sed", "-i", "s/QXQ/Quill/g", sed_copy]))
        shutil.copyfile(small, vim_copy)
        figures["vim"].append(cpu_and_wall(["vim", "-u", "NONE", "-i", "NONE", "-N", "-es", "-c", "%s/QXQ/Quill/g",
                                            "-c", "wq", vim_copy]))
    print()
    print("replace all of %d matches in %s (%.1f MiB), median of %d runs" % (count, small,
                                                                          os.path.getsize(small) / 1048576.0,
                                                                          args.runs))
    print("  %-14s %12s %10s" % ("", "processor s", "wall s"))
    for name, runs in figures.items():
        print("  %-14s %12.3f %10.3f" % (name, statistics.median(r[0] for r in runs),
                                         statistics.median(r[1] for r in runs)))
    same = subprocess.run(["cmp", "-s", ours_out, sed_copy]).returncode == 0 and \
        subprocess.run(["cmp", "-s", sed_copy, vim_copy]).returncode == 0
    print("  results identical: %s" % ("yes" if same else "NO"))
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
