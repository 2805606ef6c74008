#!/usr/bin/env bash
# Checks the desktop entries installed in prefix $1 for the programs named
# after it: desktop-file-validate reports no error or warning, Exec starts
# the program installed in the same prefix, and the icon the entry names is
# installed as SVG and in every PNG size. Skipped (77) without
# desktop-file-validate (Debian package desktop-file-utils).
set -uo pipefail
prefix=$1
shift
command -v desktop-file-validate >/dev/null || { echo "skipped: desktop-file-validate is not installed"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
icons=$prefix/share/icons/hicolor

for program in "$@"; do
  entry=$prefix/share/applications/$program.desktop
  [ -f "$entry" ] || { fail "$entry is not installed"; continue; }
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses $entry: $report"
  grep -E ': (error|warning): ' <<<"$report" && fail "desktop-file-validate warns about $entry"
  # The prefix of the test holds a blank, so the path must be quoted.
  grep -qxF "Exec=\"$prefix/bin/$program\" %F" "$entry" \
    || fail "$entry does not start $prefix/bin/$program: $(grep '^Exec=' "$entry")"
  grep -q '^MimeType=.' "$entry" || fail "$entry names no MIME type"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$icons/scalable/apps/$icon.svg" ] || fail "the icon $icon has no installed SVG"
  for size in 16 22 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || { fail "the icon $icon has no installed ${size}x${size} PNG"; continue; }
    # Width and height are the big-endian words at offsets 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width $height" = "$size $size" ] || fail "$png is ${width}x${height}"
  done
done
[ "$failures" -eq 0 ] && echo "ok: $*"
exit $((failures > 0))
