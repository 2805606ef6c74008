#!/usr/bin/env bash
# Starts quillpad on a file under Xvfb with openbox, types, saves with
# Ctrl+S, hands a second file over from a second start, and quits.
# Screenshots go to $QUILL_SCREENSHOTS when it is set.
set -euo pipefail
quillpad=$1
source "$(dirname "$0")/x_session.sh"
printf 'line one\r\nline two\n' > first.txt
printf 'handed over\n' > second.txt

"$quillpad" first.txt &
editor=$!

wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name "^Quillon .*first.txt" 2>/dev/null | head -1) || true
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3
shot started

xdotool key --window "$wid" ctrl+End
xdotool type --window "$wid" --delay 20 "typed"
sleep 0.3
xdotool search --name "\[Modified!\]" >/dev/null || fail "typing did not mark the document modified"
shot typed
xdotool key --window "$wid" ctrl+s
for _ in $(seq 50); do
  [ "$(cat first.txt)" = "$(printf 'line one\r\nline two\ntyped')" ] && break
  sleep 0.1
done
expected=$(printf 'line one\r\nline two\ntyped\n' | od -c)
[ "$(od -c first.txt)" = "$expected" ] || { od -c first.txt; fail "the saved bytes differ"; }

start=$(date +%s%N)
"$quillpad" second.txt || fail "the second start failed"
took=$(( ($(date +%s%N) - start) / 1000000 ))
echo "second start handed off in ${took} ms"
for _ in $(seq 50); do
  xdotool search --name "^Quillon .*second.txt" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --name "^Quillon .*second.txt" >/dev/null || fail "the handed-over file did not open in the running copy"
shot handed-off
kill -0 "$editor" || fail "the first copy ended"

wid=$(xdotool search --onlyvisible --name "^Quillon " | head -1)
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key alt+x
waitQuit "$editor" quillpad
echo "ok"
