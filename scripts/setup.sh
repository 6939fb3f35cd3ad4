#!/usr/bin/env bash
# Installs every build and test dependency of Tarvel from Debian's packages, then the Khronos glTF validator
# the export tests run and Microsoft's SARIF Multitool that checks tarvel-cli's SARIF logs (npm, into
# tools/gltf-validator/node_modules and tools/sarif-multitool/node_modules of the repository, never globally).
# Idempotent: packages already present are left alone; apt and npm run only when something is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev            # libFuzzer and sanitizer runtimes
  clang-format                           # source formatting (scripts/format.sh)
  qt6-base-dev libqt6opengl6-dev         # window toolkit (Widgets, OpenGL window)
  qt6-svg-dev                            # renders the icon's PNG sizes from its SVG (tools/make_icons.cpp)
  libgl-dev libglu1-mesa-dev             # legacy OpenGL and GLU
  libzip-dev                             # PK3 (ZIP) archives; packing the demo archives
  libjpeg-dev                            # JPEG textures
  libpng-dev                             # PNG textures (brings zlib, which the tests' PNG writer uses)
  libsimpleini-dev                       # settings file
  libtinygltf-dev nlohmann-json3-dev        # glTF export (tinygltf) and its JSON library; tarvel-cli --json
  libgtest-dev libgmock-dev googletest   # tests
  libbenchmark-dev                       # benchmarks
  xvfb xauth x11-apps imagemagick        # headless X server for GUI/GL tests, screenshots
  libgl1-mesa-dri                        # Mesa llvmpipe software rendering
  desktop-file-utils shared-mime-info    # checking the desktop entry and the file types (tests/install)
  libicu72                               # Unicode support of the SARIF Multitool (a .NET program)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js runs the glTF validator. Debian's nodejs comes without npm, which is a package of its own; a Node.js
# that bundles npm (NodeSource's) is used as it is: Debian's npm conflicts with it.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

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

# The validator at the exact version of tools/gltf-validator/package-lock.json.
validator=$root/tools/gltf-validator
if [[ ! -d $validator/node_modules/gltf-validator ]]; then
  echo "setup: installing the glTF validator into tools/gltf-validator"
  npm ci --prefix "$validator" --no-audit --no-fund --loglevel=error
fi

# The SARIF Multitool at the exact version of tools/sarif-multitool/package-lock.json: its Linux package is a
# self-contained .NET program. npm makes it executable in an install script, which does not run when npm is
# told to skip scripts, so the mode is set here as well.
multitool=$root/tools/sarif-multitool
multitool_bin=$multitool/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [[ ! -f $multitool_bin ]]; then
  echo "setup: installing the SARIF Multitool into tools/sarif-multitool"
  # The Linux program is an optional dependency of the package: asked for explicitly, so that an npm set to
  # leave optional packages out still installs it.
  npm ci --prefix "$multitool" --include=optional --no-audit --no-fund --loglevel=error
  if [[ ! -f $multitool_bin ]]; then
    echo "setup: npm did not install $multitool_bin" >&2
    exit 1
  fi
fi
[[ -x $multitool_bin ]] || chmod +x "$multitool_bin"
