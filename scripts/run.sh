#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the editor
# quillpad with the given files (with none, on an empty document).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release quillpad
exec "$root/build/release/bin/quillpad" "$@"
