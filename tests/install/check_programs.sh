#!/usr/bin/env bash
# Runs --version and --help of the programs installed in $1/bin, as a user
# at a console runs them, without a display: each must exit with 0, answer
# on standard output ("<program> <version>" for --version) and write nothing
# to standard error. Arguments: prefix, version, program names.
set -uo pipefail
prefix=$1
version=$2
shift 2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  path=$prefix/bin/$program
  [ -x "$path" ] || { fail "$path is not an installed program"; continue; }
  for option in --version --help; do
    "$path" "$option" >"$out" 2>"$err"
    code=$?
    [ "$code" -eq 0 ] || fail "$program $option exited with $code"
    [ -s "$err" ] && fail "$program $option wrote to standard error: $(head -3 "$err")"
    [ -s "$out" ] || fail "$program $option wrote nothing to standard output"
    if [ "$option" = --version ]; then
      head -1 "$out" | grep -qxF "$program $version" || fail "$program --version does not say \"$program $version\""
    fi
  done
done
[ -x "$prefix/bin/quillpad" ] && { [ -x "$prefix/libexec/quill/quillpad-window" ] || fail "quillpad's window program is not installed"; }
[ "$failures" -eq 0 ] && echo "ok: $*"
exit $((failures > 0))
