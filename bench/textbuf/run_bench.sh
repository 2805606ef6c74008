#!/usr/bin/env bash
# Times the text engine on a generated 100 MB Pascal-like text and, in the
# same run, a whole-process load of that file by vim for comparison, and the
# load into a new buffer and its destruction round after round; then the
# memory of a generated 200 MB text of lines of 10,000 to 120,000 characters;
# then the editing control (keystroke, drag-select move, paste, block indent
# and its undo) beside vim's ">" over the same 100,000 lines and its undo.
#   bench/textbuf/run_bench.sh [build dir, default build/textbuf-rel]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/textbuf-rel}"
text="$build/textbuf-bench/pascal100.txt"

if [ ! -x "$build/bench/textbuf/textbuf_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BENCH=ON -DQUILL_TESTS=OFF >/dev/null
  cmake --build "$build" --target textbuf_bench -- -j2 >/dev/null
fi
mkdir -p "$(dirname "$text")"
[ -s "$text" ] || python3 "$root/bench/make_pascal_text.py" "$text" 96 --crlf

# Warm the page cache so that both sides read from memory.
cat "$text" >/dev/null
"$build/bench/textbuf/textbuf_bench" "$text" 1000000 | tee "$build/textbuf-bench/result.txt"
# A new buffer taking the text and its destruction, round after round: the
# two ends of opening a file and closing it.
"$build/bench/textbuf/textbuf_bench" --load "$text" 5 | tee -a "$build/textbuf-bench/result.txt"
# The first load of a process pays for memory that the system has not handed
# out for a while (on this machine several times the engine's own work), and
# vim below is timed best of three: the load is timed best of three as well.
for i in 2 3; do
  "$build/bench/textbuf/textbuf_bench" "$text" 0 | sed -n "s/^SetText: /SetText run $i: /p" \
    | tee -a "$build/textbuf-bench/result.txt"
done

if command -v vim >/dev/null; then
  best=""
  TIMEFORMAT=%R
  for i in 1 2 3; do
    s=$( { time vim -u NONE -i NONE -n -es -c 'q!' "$text" >/dev/null 2>&1 || true; } 2>&1 )
    echo "vim load run $i: $s s"
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  load=$(sed -n 's/^SetText\( run [0-9]\)\{0,1\}: \([0-9.]*\) s.*/\2/p' "$build/textbuf-bench/result.txt" | sort -n | head -1)
  awk -v a="$load" -v b="$best" 'BEGIN{printf "SetText %.3f s (best of 3) against vim %.2f s (best of 3): %.2f of vim'"'"'s time\n", a, b, a / b}' \
    | tee -a "$build/textbuf-bench/result.txt"
fi
"$build/bench/textbuf/textbuf_bench" --long-lines 200 | sed 's/^/long lines: /' | tee -a "$build/textbuf-bench/result.txt"
if "$build/bench/textbuf/textbuf_bench" --editor "$text" 100000 2>/dev/null | tee -a "$build/textbuf-bench/result.txt" \
  && command -v vim >/dev/null; then
  # vim's time for ">" (and its undo) is its whole run less the same run
  # without them; each best of three, in processor time (user + system),
  # which a machine shared with other work does not inflate as it does the
  # wall time. Two blanks per level, as the editor's.
  best_of_three() {
    local best="" s
    for i in 1 2 3; do
      s=$( { time vim -u NONE -i NONE -n -es -c 'set nocp sw=2 et' "$@" -c 'q!' "$text" >/dev/null 2>&1 || true; } 2>&1 \
           | awk '{print $1 + $2}' )
      if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
    done
    echo "$best"
  }
  TIMEFORMAT='%U %S'
  # Five shifts and five undos per run: one of them alone is lost in the
  # noise of a whole run's load.
  # (One -c each: vim takes at most ten. The five shifts of a run without
  # typing between them are one undo step, which one undo takes back.)
  shifts=(-c '1,100000>' -c '1,100000>' -c '1,100000>' -c '1,100000>' -c '1,100000>')
  base=$(best_of_three)
  shifted=$(best_of_three "${shifts[@]}")
  undone=$(best_of_three "${shifts[@]}" -c 'undo')
  awk -v b="$base" -v s="$shifted" -v u="$undone" \
    'BEGIN{printf "vim \">\" over 100000 lines: processor %.0f ms, its undo: %.0f ms (each a fifth of five; whole runs %.2f / %.2f / %.2f s, best of 3)\n", (s - b) * 200, (u - s) * 200, b, s, u}' \
    | tee -a "$build/textbuf-bench/result.txt"
fi
uptime | sed 's/^/machine load: /'
