#!/usr/bin/env bash
# scrivel as a user meets it, under Xvfb with openbox, driven by xdotool:
# opens a file, follows bytes appended to it, switches to Hex and back,
# edits it (F4), stores with Ctrl+S (bytes checked with cmp, mode with
# stat) and quits with Alt+X. Screenshots go to $QUILL_SCREENSHOTS when set.
set -euo pipefail
scrivel=$1
shot_prefix=scrivel-
source "$(dirname "$0")/../e2e/x_session.sh"
printf 'first line\n' > shown.log
chmod 640 shown.log

waitTitle() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Simple-close off by default: Alt+X asks first.
"$scrivel" -a shown.log &
viewer=$!
waitTitle "shown.log" || fail "the window did not appear"
wid=$(xdotool search --onlyvisible --name "shown.log" | head -1)
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3
shot started

printf 'appended\n' >> shown.log
sleep 1.5
xdotool key --window "$wid" ctrl+shift+h
sleep 0.3
xdotool key --window "$wid" ctrl+shift+t
sleep 0.3
shot followed
xdotool key --window "$wid" F4
waitTitle "shown.log \[Editing\]" || fail "F4 did not enter edit mode"
xdotool key --window "$wid" ctrl+End
xdotool type --window "$wid" --delay 20 "typed"
waitTitle "shown.log \[Modified!\]" || fail "typing did not mark the text modified"
xdotool key --window "$wid" ctrl+s
waitTitle "shown.log \[Editing\]" || fail "Ctrl+S did not store"
shot stored
expected=$work/expected
# Typing on the open last line gives it the text's line end.
printf 'first line\nappended\ntyped\n' > "$expected"
cmp shown.log "$expected" || { od -c shown.log; fail "the stored bytes differ (the appended line must have been followed)"; }
[ "$(stat -c %a shown.log)" = 640 ] || fail "storing changed the mode to $(stat -c %a shown.log)"

xdotool key --window "$wid" alt+x
sleep 0.5
xdotool key Return
waitQuit "$viewer" scrivel
echo "ok"
