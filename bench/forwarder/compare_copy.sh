#!/bin/sh
# Times pipster copying a piped input into its temporary file beside
# "cat > file" on the same input in one run, with their peak memory.
# A stand-in viewer beside a copy of pipster deletes the file at once.
# Usage: compare_copy.sh [release build dir] [megabytes]
set -eu
build=${1:-$(dirname "$0")/../../build/release}
megabytes=${2:-1024}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/tmp"
cp "$build/bin/pipster" "$work/bin/pipster"
printf '#!/bin/sh\nrm -f -- "$1"\n' > "$work/bin/scrivel"
chmod +x "$work/bin/scrivel"
# Input from a file in memory-backed cache, read by cat into the pipe, so
# both sides of each run see the same producer.
head -c $((megabytes * 1048576)) /dev/urandom > "$work/input"
cat "$work/input" > /dev/null

seconds() { date +%s.%N; }
rate() { awk "BEGIN { printf \"%-32s %6.0f MB/s\\n\", \"$2\", $megabytes * 1.048576 / $1 }"; }

elapsed() { awk "BEGIN { print $(seconds) - $1 }"; }
for round in 1 2; do
  start=$(seconds)
  cat "$work/input" | cat > "$work/tmp/cat.out"
  rate "$(elapsed $start)" "cat | cat > file"
  rm -f "$work/tmp/cat.out"
  start=$(seconds)
  cat "$work/input" | TMPDIR="$work/tmp" "$work/bin/pipster"
  rate "$(elapsed $start)" "cat | pipster"
  start=$(seconds)
  cat < "$work/input" > "$work/tmp/cat.out"
  rate "$(elapsed $start)" "cat < input > file"
  rm -f "$work/tmp/cat.out"
  start=$(seconds)
  TMPDIR="$work/tmp" "$work/bin/pipster" < "$work/input"
  rate "$(elapsed $start)" "pipster < input"
done
cat "$work/input" | TMPDIR="$work/tmp" /usr/bin/time -f "pipster peak memory: %M KB" "$work/bin/pipster"
cat "$work/input" | /usr/bin/time -f "cat peak memory: %M KB" cat > "$work/tmp/cat.out"
cat "$work/input" | TMPDIR="$work/tmp" /usr/bin/time -f "pipster -d peak memory: %M KB" "$work/bin/pipster" -d
