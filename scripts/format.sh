#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format). With --check nothing is changed: the files that
# would change are listed and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $tool ]]; then
    echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
                                     'bench/*.cpp' 'bench/*.h' 'demo/*.cpp' 'demo/*.h' 'tools/*.cpp' 'tools/*.h')
if [[ ${1:-} == --check ]]; then
    bad=()
    for f in "${files[@]}"; do
        if ! "$tool" --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
    done
    if ((${#bad[@]})); then
        echo "format: these files are not formatted (run scripts/format.sh):" >&2
        printf '  %s\n' "${bad[@]}" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files formatted"
else
    "$tool" -i "${files[@]}"
fi
