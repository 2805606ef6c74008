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
# diff --minimal takes minutes on the pairs with many changes; it is timed
# on the 1 % pair only.
run_diff() {
  /usr/bin/time -q -f "diff $1 $2: %e s, %M KB peak" diff $1 -i -b "$work/$2.a" "$work/$2.b" > /dev/null || true
}
for pair in one_percent half nothing_common repeated_10k; do
  run_diff "" $pair
done
run_diff --minimal one_percent
