#!/usr/bin/env bash
# Sets up, builds and starts the standalone application on the demo engine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh"

folder="$here/build/release"
"$here/tools/build.sh" "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_BUILD_TESTS=OFF \
    -- Velmar_Standalone velmar_demo_engine_data_file

# The application binds the engine from the product data file in the product's data folder.
# The build signed it with its development key, which this run's settings trust.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
productFolder="$config/ZembraAudio/Velmar"
mkdir -p "$productFolder/Plugin"
cp "$folder/engines/demo/plugindatafile" "$productFolder/Plugin/plugindatafile"
"$folder/tools/pack-data-file/velmar-pack-data-file" trust \
    --settings "$productFolder/Settings/Velmar.settings" --public "$folder/engine-signing/development.pub"

exec "$folder/Velmar_artefacts/RelWithDebInfo/Standalone/Velmar" "$@"
