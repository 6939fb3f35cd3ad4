#!/usr/bin/env bash
# Installs every build and test dependency of Tarvel from Debian's packages.
# Idempotent: packages already present are left alone; apt runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev            # libFuzzer and sanitizer runtimes
  clang-format                           # source formatting (scripts/format.sh)
  qt6-base-dev libqt6opengl6-dev         # window toolkit (Widgets, OpenGL window)
  libgl-dev libglu1-mesa-dev             # legacy OpenGL and GLU
  libzip-dev                             # PK3 (ZIP) archives; packing the demo archives
  libjpeg-dev                            # JPEG textures
  libsimpleini-dev                       # settings file
  libgtest-dev libgmock-dev googletest   # tests
  libbenchmark-dev                       # benchmarks
  xvfb xauth x11-apps imagemagick        # headless X server for GUI/GL tests, screenshots
  libgl1-mesa-dri                        # Mesa llvmpipe software rendering
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all dependencies present"
fi
