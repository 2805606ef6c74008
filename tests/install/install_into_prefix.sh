#!/usr/bin/env bash
# Installs the build tree $1 into a fresh prefix $2, as a user does with
# `cmake --install`. Builds nothing: the programs must be built already.
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed into $prefix"
