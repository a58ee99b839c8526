#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh <folder> [cmake options...] [-- targets...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="$1"; shift
options=(); targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    options+=("$1"); shift
done

# Let ccache hit across clones and build folders: JUCE stamps __DATE__/__TIME__.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime,pch_defines"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

cmake -S "$here" -B "$folder" -G Ninja "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$folder" --target "${targets[@]}"
else
    cmake --build "$folder"
fi
