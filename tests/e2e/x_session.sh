# Sourced by the end-to-end scripts before they start a program. Skips the
# test (exit 77) when the X tools are missing, runs the calling script again
# under Xvfb, and gives it a private work folder, $work (also the current
# folder, removed at exit with every job left running), with its own runtime
# and settings folders so that no user setting or running copy takes part.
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
