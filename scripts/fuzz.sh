#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, ASan + UBSan) and runs each for SECONDS on its corpus.
# Usage: scripts/fuzz.sh [SECONDS=30] [TARGET...]
# Corpus: build-fuzz/corpus/<target>/, seeded from fuzz/regressions/<target>/, the small inputs made for the
# target in fuzz/seeds/<target>/ and the fixtures named in fuzz/seeds.conf. Crashing inputs are written to
# build-fuzz/artifacts/; move them into fuzz/regressions/<target>/ once fixed, so the normal test suite replays
# them. Exit 1 when any target crashed, leaked or hit a limit.
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
shift || true
build=build-fuzz

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEL_BUILD_FUZZ=ON -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF \
    -DTARVEL_BUILD_GUI=OFF -DTARVEL_WERROR=OFF >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" >/dev/null || { cmake --build "$build" -j 1; exit 1; }

targets=("$@")
if ((${#targets[@]} == 0)); then
    for f in fuzz/*.cpp; do
        n=$(basename "$f" .cpp)
        [[ $n == ReplayMain ]] || targets+=("$n")
    done
fi

seed_exts() { sed -n "s/^$1:[[:space:]]*//p" fuzz/seeds.conf; }

mkdir -p "$build/artifacts"
failed=0
printf '%-16s %12s %8s  %s\n' target executions seconds result
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    [[ -d fuzz/regressions/$t ]] && find "fuzz/regressions/$t" -type f ! -name .keep -exec cp -n {} "$corpus/" \;
    [[ -d fuzz/seeds/$t ]] && find "fuzz/seeds/$t" -type f -exec cp -n {} "$corpus/" \;
    for ext in $(seed_exts "$t"); do
        for dir in tests/fixtures ${TARVEL_EXTRA_FIXTURES:-}; do
            [[ -d $dir ]] || continue
            find "$dir" -type f -iname "*.$ext" -size -2M -print0 | while IFS= read -r -d '' f; do
                cp -n "$f" "$corpus/$(echo "$f" | md5sum | cut -c1-16).$ext"
            done
        done
    done
    # The model readers must stay near their input's size: no allocation above 256 MB, inputs up to 1 MB, so
    # that a reader whose memory grows faster than its file is caught.
    limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024)
    case $t in
    md3 | md3_append | mdc | mdm | mdx | mds | ms3d | tag | aninc | pose) limits=(-rss_limit_mb=1024 -malloc_limit_mb=256 -max_len=1048576) ;;
    esac
    log="$build/artifacts/$t.log"
    start=$(date +%s)
    ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/fuzz_$t" "$corpus" -max_total_time="$secs" "${limits[@]}" \
        -timeout=20 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1
    rc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -1)
    took=$(($(date +%s) - start))
    if ((rc == 0)); then
        result=ok
    else
        result="FAILED (exit $rc, see $log)"
        failed=1
        grep -m3 -E 'ERROR|SUMMARY|out-of-memory|timeout' "$log" | sed 's/^/    /'
    fi
    printf '%-16s %12s %8s  %s\n' "$t" "${execs:-?}" "$took" "$result"
done
exit $failed
