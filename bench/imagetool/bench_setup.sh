# Sourced by the comparison scripts with their arguments [release-build-dir]
# [runs]: sets $root, $build, $runs (default $default_runs), $imagor (fails
# when it is not built) and $work, the folder of the generated libraries.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-$default_runs}
imagor="$build/bin/imagor"
[ -x "$imagor" ] || { echo "no $imagor: build the imagor target first" >&2; exit 2; }
work="$build/bench-imagetool"
mkdir -p "$work"
