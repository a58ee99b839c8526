#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz), writes their seeds and runs each target
# for the given number of seconds, one process per core side by side: tools/fuzz.sh [seconds] [targets...]
# Targets: PluginState PluginStateEngine Settings Resource Png Jpeg Gif Tree ProductDataFile
# PluginProperties PresetFile PresetZip PresetArchive PresetDatabase ImageData CurveText NumberEntry ThumbnailCache SoundData Svg
# MappingFile Keyboard Catalog StoreReply CommandLine CatalogMerge StoreRecords DownloadReply
# EngineImage (default: all).
# The corpus grows in build/fuzz/corpus; a finding is written to build/fuzz/findings and fails
# the run. VELMAR_FUZZ_OPT sets the optimisation (default -O1); another level builds in a folder of
# its own (build/fuzz-O0 for -O0), as tools/test.sh's short run does.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
opt="${VELMAR_FUZZ_OPT:--O1}"
folder="$here/build/fuzz"
[ "$opt" = "-O1" ] || folder="$here/build/fuzz$opt"

# One target in the built folder: the side-by-side run below starts this script so for each
# (a shell function would not survive xvfb-run's /bin/sh).
if [ "${1:-}" = "--one" ]; then
    seconds="$2"; target="$3"
    cd "$folder"
    mkdir -p "corpus/$target" "seeds/$target"
    if ! "./tests/fuzz/velmar_fuzz_$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="findings/$target-" "corpus/$target" "seeds/$target" > "fuzz-$target.log" 2>&1; then
        tail -60 "fuzz-$target.log"
        echo "fuzz: $target found a fault" >&2
        exit 255   # xargs starts no further target
    fi
    grep -E "^stat::number_of_executed_units|^#[0-9]+[[:space:]]+DONE" "fuzz-$target.log" | sed "s/^/fuzz: $target for ${seconds}s: /"
    exit 0
fi

seconds="${1:-15}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(PluginState PluginStateEngine Settings Resource Png Jpeg Gif Tree ProductDataFile
    PluginProperties PresetFile PresetZip PresetArchive PresetDatabase ImageData CurveText NumberEntry ThumbnailCache SoundData Svg MappingFile Keyboard Catalog StoreReply CommandLine CatalogMerge StoreRecords DownloadReply EngineImage)

# -O1, as libFuzzer advises: nearly the speed of -O2 at a good deal less compile time. A short run
# is over before -O1's speed pays for its compile time (over twice that of -O0).
CC=clang-14 CXX=clang++-14 "$here/tools/build.sh" "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g -DNDEBUG" \
    -DVELMAR_FUZZ=ON -DVELMAR_BUILD_TESTS=OFF -DVELMAR_BUILD_BENCH=OFF -- velmar_fuzz

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# What the libraries keep until the process ends (fontconfig for the seed program and the engine
# target) is no finding; set here so a run of its own is the same as the one tools/test.sh makes.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$folder"
rm -rf seeds
xvfb-run -a ./tests/fuzz/velmar_fuzz_seeds seeds
# The product data file's seed is the packed demo engine, signed with this folder's development key.
mkdir -p seeds/ProductDataFile findings
cp engines/demo/plugindatafile seeds/ProductDataFile/demo
# The engine image's seed is the demo engine library itself.
mkdir -p seeds/EngineImage
cp engines/demo/demo-engine.so seeds/EngineImage/demo
export VELMAR_FUZZ_TRUSTED_KEY="$(cat engine-signing/development.pub)"

# Each target runs for the full time in a process of its own, VELMAR_FUZZ_JOBS of them at once
# (default: one per core) on one display.
printf '%s\n' "${targets[@]}" | xvfb-run -a xargs -P "${VELMAR_FUZZ_JOBS:-$(nproc)}" -I{} \
    bash "$here/tools/fuzz.sh" --one "$seconds" {}
