#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   bash fuzz/run.sh [target...]        (all targets when none is named)
#
# FUZZ_SECONDS  seconds per target (default 20)
# FUZZ_JOBS     targets run side by side (default 2)
#
# Each target starts from a scratch copy of its committed seeds, so the seeds
# are never rewritten. A crash, leak, hang or invariant failure is kept under
# build/fuzz/artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

all_targets=(utf8 x_path asset_server ranges policy url_scope bridge)
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    targets=("${all_targets[@]}")
fi
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-2}
# libFuzzer reads -max_total_time=0 as "no limit".
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "FUZZ_SECONDS and FUZZ_JOBS must be positive whole numbers" >&2
    exit 2
fi

build="$root/build/fuzz"
artifacts="$build/artifacts"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The scratch folder also serves as TMPDIR for the targets, which make their
# files there; memory is faster for the bridge's writes when it is there.
scratch_parent=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch_parent=/dev/shm
fi
scratch=$(mktemp -d "$scratch_parent/quillmere-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts" "$scratch/tmp"

run_target() {
    local name=$1
    local corpus="$scratch/corpus/$name"
    local options=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/$name-")
    mkdir -p "$corpus"
    if [ -d "fuzz/corpus/$name" ]; then
        cp -R "fuzz/corpus/$name/." "$corpus/"
    fi
    if [ -f "fuzz/dict/$name.dict" ]; then
        options+=(-dict="$root/fuzz/dict/$name.dict")
    fi
    # Absolute paths only: the bridge target changes its working directory.
    local status=0
    TMPDIR="$scratch/tmp" "$build/fuzz_$name" "${options[@]}" "$corpus" \
        </dev/null >"$scratch/$name.log" 2>&1 || status=$?
    echo "$status" >"$scratch/$name.status"
}

echo "fuzzing ${#targets[@]} target(s) for ${seconds}s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_target "$name" &
    running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
    log="$scratch/$name.log"
    status=$(cat "$scratch/$name.status")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    executions=${executions:-0}
    if [ "$status" -eq 0 ]; then
        echo "fuzz $name: $executions executions, 0 crashes"
        continue
    fi
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "fuzz $name: $executions executions, 1 crash (exit status $status)"
    echo "----- fuzz $name: end of the log -----"
    grep -v -e '^#[0-9]' -e '^	NEW_FUNC' "$log" | tail -n 40
    echo "-----"
    if [ -n "$artifact" ]; then
        echo "fuzz $name: crash input kept at $artifact"
        echo "fuzz $name: reproduce with $build/fuzz_$name $artifact"
    fi
done
exit "$failed"
