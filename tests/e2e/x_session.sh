# Sourced by the end-to-end scripts before they start a program. Skips the
# test (exit 77) when the X tools are missing, runs the calling script again
# under Xvfb, and gives it a private work folder, $work (also the current
# folder, removed at exit with every job left running), with its own runtime
# and settings folders so that no user setting or running copy takes part.
# Starts openbox and gives the script shot, fail and waitQuit.
for tool in xvfb-run xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "${QUILL_E2E_INNER:-}" ]; then
  export QUILL_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ORVEL_CONFIG_HOME=${ORVEL_CONFIG_HOME:-$work/config}
unset QT_QPA_PLATFORM
cd "$work"

# shot NAME: a screenshot to $QUILL_SCREENSHOTS/$shot_prefix NAME.png when
# QUILL_SCREENSHOTS is set.
shot() {
  [ -n "${QUILL_SCREENSHOTS:-}" ] || return 0
  mkdir -p "$QUILL_SCREENSHOTS"
  xwd -root -silent | convert xwd:- "$QUILL_SCREENSHOTS/${shot_prefix:-}$1.png" 2>/dev/null || true
}
fail() { echo "FAIL: $*"; shot failure; exit 1; }
# waitQuit PID PROGRAM: gives the program 5 s to end after Alt+X, then
# fails unless it has ended with status 0.
waitQuit() {
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fail "Alt+X did not quit"
  wait "$1" || fail "$2 exited with an error"
}

openbox >/dev/null 2>&1 &
sleep 0.5
