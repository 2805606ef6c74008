#!/bin/sh
# Times the line comparison and GNU diff on the same four pairs of
# 100,000-line files in one run. Usage: compare_diff.sh [release build dir]
set -eu
build=${1:-$(dirname "$0")/../../build/release}
bench="$build/bench/viewer/LineCompareBench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-pairs "$work"
"$bench"
echo
for pair in one_percent half nothing_common repeated_10k; do
  for options in "" "--minimal"; do
    /usr/bin/time -f "diff $options $pair: %e s, %M KB peak" \
      diff $options -i -b "$work/$pair.a" "$work/$pair.b" > /dev/null || true
  done
done
