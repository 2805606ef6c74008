#!/usr/bin/env bash
# Installs the build tree $1 into a fresh prefix $2, as a user does with
# `cmake --install`, giving the prefix relative to the folder it is in as a
# user often types it. Builds nothing: the programs must be built already.
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cd "$(dirname "$prefix")"
cmake --install "$build" --prefix "$(basename "$prefix")" >/dev/null
echo "installed into $prefix"
