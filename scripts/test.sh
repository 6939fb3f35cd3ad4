#!/usr/bin/env bash
# Installs what is missing, builds Tarvel and runs every test: the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a short pass of every fuzz target.
# GUI and OpenGL tests run under a virtual X server (xvfb-run, Mesa llvmpipe).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    # One virtual X server for the whole suite; GL tests need one, core tests ignore it. -noreset: the
    # server keeps its state when the last client of the moment leaves, as test programs come and go.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== tests: normal build (build/) =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== tests: sanitizer build (build-asan/) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF

if [[ -x scripts/fuzz.sh ]]; then
    echo "== fuzz: short pass =="
    bash scripts/fuzz.sh "${TARVEL_FUZZ_SECONDS:-30}"
fi
echo "== all tests passed =="
