#!/usr/bin/env bash
# Sets up, builds and starts the standalone application on the demo engine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh"

folder="$here/build/release"
"$here/tools/build.sh" "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_BUILD_TESTS=OFF \
    -- Velmar_Standalone velmar_demo_engine_data_file velmar_demo_factory_presets

# The application binds the engine from the product data file in the product's data folder.
# The build signed it with its development key, which this run's settings trust.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
productFolder="$config/ZembraAudio/Velmar"
mkdir -p "$productFolder/Plugin"
cp "$folder/engines/demo/plugindatafile" "$productFolder/Plugin/plugindatafile"
# The demo's factory presets beside it, replacing an older set of the same collections.
mkdir -p "$productFolder/Factory Presets"
for collection in "$folder/engines/demo/Factory Presets"/*/; do
    name="$(basename "$collection")"
    rm -rf "$productFolder/Factory Presets/$name"
    cp -r "$collection" "$productFolder/Factory Presets/$name"
done
"$folder/tools/pack-data-file/velmar-pack-data-file" trust \
    --settings "$productFolder/Settings/Velmar.settings" --public "$folder/engine-signing/development.pub"

exec "$folder/Velmar_artefacts/RelWithDebInfo/Standalone/Velmar" "$@"
