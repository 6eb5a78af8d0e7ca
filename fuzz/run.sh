#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (core instrumented with ASan+UBSan)
# and runs each one for a bounded time on a scratch copy of its seed corpus,
# so that the runs never add files to the repository. Fails when any target
# finds a crash, a leak, a timeout or an out-of-memory; the offending inputs
# are kept in build-fuzz/artifacts/.
#   KESTROVA_FUZZ_SECONDS  time per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-fuzz"
SECONDS_PER_TARGET=${KESTROVA_FUZZ_SECONDS:-30}
TARGETS=(fuzz_presets fuzz_settings fuzz_import_emissions fuzz_import_messages)

GENERATOR=()
command -v ninja >/dev/null 2>&1 && GENERATOR=(-G Ninja)
CXX=clang++ cmake -S "$ROOT" -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTROVA_WERROR=ON -DKESTROVA_SANITIZE= -DKESTROVA_BUILD_FUZZ=ON -DKESTROVA_BUILD_QT=OFF \
    -DKESTROVA_BUILD_TK=OFF -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]}"

# Each input becomes a file: keep them in memory when the machine allows it.
SCRATCH_BASE=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && SCRATCH_BASE=/dev/shm
WORK=$(mktemp -d "$SCRATCH_BASE/kestrova-fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$BUILD/artifacts"

failed=()
for target in "${TARGETS[@]}"; do
    mkdir -p "$WORK/$target/corpus" "$WORK/$target/tmp"
    cp -R "$ROOT/fuzz/corpus/$target/." "$WORK/$target/corpus/"
    log="$WORK/$target/log"
    if TMPDIR="$WORK/$target/tmp" \
        ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$BUILD/bin/$target" "$WORK/$target/corpus" \
        -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$BUILD/artifacts/$target-" -print_final_stats=1 >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: ${runs:-?} inputs in ${SECONDS_PER_TARGET}s, no failure"
    else
        echo "$target: FAILED" >&2
        grep -v '^#' "$log" | tail -n 60 >&2
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]} (inputs in $BUILD/artifacts/)" >&2
    exit 1
fi
