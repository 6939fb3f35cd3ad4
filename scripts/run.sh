#!/usr/bin/env bash
# Installs what is missing, builds Tarvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=OFF
cmake --build build -j "$(nproc)"

# A first start has no settings yet: point the game folder at the small demo game the build makes, so
# that models from its archives can be opened at once, and open the demo player model (unless files were
# given), so that a newcomer sees a textured, animating model straight away. An existing settings file is
# never touched.
args=("$@")
if [[ ! -e build/bin/tarvel.ini && -f build/demo/etmain/pak0.pk3 ]]; then
    demo=$(cd build/demo && pwd)
    printf '[Game]\nGameDir=%s/\n' "$demo" > build/bin/tarvel.ini
    if ((${#args[@]} == 0)) && [[ -f $demo/players/demo_body.mdm && -f $demo/players/demo.mdx ]]; then
        args=("$demo/players/demo_body.mdm" "$demo/players/demo.mdx")
    fi
fi

exec build/bin/tarvel "${args[@]}"
