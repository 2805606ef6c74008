#!/usr/bin/env bash
# Whole-process timings of quillpad beside a yardstick, in one run each:
#   1. start to the first painted text area vs a bare Qt window with a menu bar;
#   2. a start that hands its file to a running copy;
#   3. opening a 100 MB text to its first painted screen vs vim, with peak memory.
# Needs the release tree (scripts/build.sh release quillpad bare_window);
# QUILL_BIN names another tree. Figures: time_runs.py, from the kernel's accounting.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QUILL_BIN:-$root/build/release}
time_runs="python3 $root/bench/editor/time_runs.py"
quillpad=$bin/bin/quillpad
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime ORVEL_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "== start to first paint, vs a bare Qt window with a menu bar"
QUILLPAD_EXIT_AFTER_PAINT=1 $time_runs -n 7 --vs "$bin/bench/editor/bare_window" -- "$quillpad" -new

echo "== a start that hands its file to a running copy"
echo text > "$work/handed.txt"
"$quillpad" > /dev/null 2>&1 &
sleep 2
$time_runs -n 10 -- "$quillpad" "$work/handed.txt"
kill %1

echo "== a 100 MB text to its first painted screen, vs vim reading it and quitting"
big=$root/build/bench-100m.pas
[ -f "$big" ] || python3 "$root/bench/make_pascal_text.py" "$big" 100
QUILLPAD_EXIT_AFTER_PAINT=1 $time_runs -n 5 --vs "vim -es -u NONE -i NONE -c q $big" -- "$quillpad" -new "$big"
