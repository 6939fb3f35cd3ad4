#!/usr/bin/env bash
# Installs what is missing, builds Tarvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

# A first start has no settings yet: point the game folder at the small demo game the build makes, so
# that models from its archives can be opened at once. An existing settings file is never touched.
if [[ ! -e build/bin/tarvel.ini && -f build/demo/etmain/pak0.pk3 ]]; then
    printf '[Game]\nGameDir=%s/\n' "$(cd build/demo && pwd)" > build/bin/tarvel.ini
fi

exec build/bin/tarvel "$@"
