#!/usr/bin/env bash
# Whole-process timings of opening a 100 MB text to its first painted page
# in scrivel, beside less (jumping to the end in a pseudo-terminal) and vim
# (reading the file and quitting), all on the same file, in one run. Each
# command runs RUNS times after one warm-up; the medians of wall, user and
# system time and of peak memory are printed.
# Needs the release tree (scripts/build.sh release scrivel).
# Usage: compare_open.sh [file] (a 100 MB Pascal text is made when none is given)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QUILL_BIN:-$root/build/release}
scrivel=$bin/bin/scrivel
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime ORVEL_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"

file=${1:-$root/build/bench-100m.pas}
[ -f "$file" ] || python3 "$root/bench/make_pascal_text.py" "$file" 100
lines=$(wc -l < "$file")
echo "file: $file, $(( $(stat -c %s "$file") / 1048576 )) MB, $lines lines (line index: $(( lines * 8 / 1048576 )) MB)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"

# Runs the command RUNS times (plus a warm-up) and prints the medians.
measure() {
  local name=$1
  shift
  local times=$work/times
  : > "$times"
  "$@" > /dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    /usr/bin/time -a -o "$times" -f "%e %U %S %M" "$@" > /dev/null 2>&1 || true
  done
  local median=$(( (runs + 1) / 2 ))
  col() { cut -d' ' -f"$1" "$times" | sort -n | sed -n "${median}p"; }
  printf "%-32s wall %6s s  user %6s s  sys %6s s  peak %7s KB\n" "$name" "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)"
}

measure "scrivel (first painted page)" env SCRIVEL_EXIT_AFTER_PAINT=1 "$scrivel" -na "$file"
measure "less +G (pseudo-terminal)" script -qec "less -E +G '$file'" /dev/null
measure "vim -es (read and quit)" vim -es -u NONE -i NONE -c q "$file"
