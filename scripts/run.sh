#!/usr/bin/env bash
# Installs what is missing, builds Tarvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

if [[ -x build/bin/tarvel ]]; then
    exec build/bin/tarvel "$@"
else
    # The window is not built yet: show what the core reads from a shipped sample.
    exec build/bin/tarvel-cli info tests/fixtures/md3/bfg.md3
fi
