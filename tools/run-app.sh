#!/usr/bin/env bash
# Sets up, builds and starts the standalone application on the demo engine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh"

folder="$here/build/release"
"$here/tools/build.sh" "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_BUILD_TESTS=OFF \
    -- Velmar_Standalone velmar_demo_engine

# The application binds the engine from the product's data folder.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
pluginFolder="$config/ZembraAudio/Velmar/Plugin"
mkdir -p "$pluginFolder"
cp "$folder/engines/demo/demo-engine.so" "$pluginFolder/plugindatafile"

exec "$folder/Velmar_artefacts/RelWithDebInfo/Standalone/Velmar" "$@"
