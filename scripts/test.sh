#!/usr/bin/env bash
# Installs what is missing, builds Tarvel and runs every test: the normal build, first with an exact
# reciprocal square root in VectorNormalize (TARVEL_EXACT_RSQRT=ON, standing in for a processor whose estimate
# has other digits), then as it ships; then the AddressSanitizer + UndefinedBehaviorSanitizer build; then a
# short pass of every fuzz target. The sources' formatting is checked first.
# GUI and OpenGL tests run on a virtual X server (Xvfb, Mesa llvmpipe) that CTest starts for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

echo "== source formatting =="
bash scripts/format.sh --check

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    # Without a display the suite's fixture starts one virtual X server for the GUI and GL tests and stops
    # it at the end (tests/support/virtual-display.sh); the desktop's display, if any, is left alone.
    local log="$dir/ctest-output.log"
    if env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 \
        2>&1 | tee "$log"; [[ ${PIPESTATUS[0]} -eq 0 ]]; then
        return 0
    fi
    # LeakSanitizer stops every thread of a test program to look for leaks when it ends; with the software
    # OpenGL driver's threads still winding down its tracer sometimes crashes ("LeakSanitizer has encountered a
    # fatal error") after the test itself passed. Only then are the failed tests run once more; any other
    # failure, or the same one twice, fails the suite.
    if grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
        echo "== the leak checker itself failed: the failed tests once more =="
        env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$dir" --output-on-failure --rerun-failed --timeout 600
        return
    fi
    return 1
}

# The option is set on one source file: switching it rebuilds that file and relinks. build/ ends as it ships.
echo "== tests: normal build with an exact reciprocal square root (build/, TARVEL_EXACT_RSQRT=ON) =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON -DTARVEL_EXACT_RSQRT=ON
echo "== tests: normal build (build/) =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON -DTARVEL_EXACT_RSQRT=OFF

echo "== tests: sanitizer build (build-asan/) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_WERROR=ON -DTARVEL_BUILD_BENCH=OFF \
    -DTARVEL_EXACT_RSQRT=OFF

if [[ -x scripts/fuzz.sh ]]; then
    echo "== fuzz: short pass =="
    bash scripts/fuzz.sh "${TARVEL_FUZZ_SECONDS:-30}"
fi
echo "== all tests passed =="
