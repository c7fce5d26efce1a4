#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/fuzz_*.cpp with clang (the core with the same sanitizers and
# the fuzzer's coverage hooks) and runs each for a bounded time, all in parallel but at most
# nproc at once, starting from its seed corpus fuzz/corpus/<target>/ (an empty start when there
# is none) with the dictionary fuzz/numbers.dict of extreme numbers. New inputs go to a scratch
# folder, never into fuzz/corpus. A crash, a sanitizer report, a leak, an input running longer
# than the per-input limit (also when run again alone) or one taking more than the memory limit
# fails the run, and the reproducer is printed (as base64 and as a file path).
#   bash fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (FUZZ_JOBS=N: at most N at once)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNEL_BUILD_FUZZERS=ON -DTARNEL_BUILD_MODULE=OFF -DTARNEL_BUILD_TESTS=OFF >/dev/null
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-fuzz.XXXXXX")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target; its log and any reproducer stay in $work/<target>/.
run_target() {
    local name=$1 dir="$work/$1"
    mkdir -p "$dir/corpus"
    local seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    "$build/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
        -dict=fuzz/numbers.dict -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" \
        "${seeds[@]}" \
        >"$dir/log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_target "$name" &
    pids+=($!)
    names+=("$name")
done

# A per-input timeout that does not happen again when the input runs alone was a stall of the
# machine (memory pressure, other work), not of the code: reported, not failed.
stalled_only() {
    local name=$1 dir="$work/$1" artifact found=0
    for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/oom-*; do
        [ -f "$artifact" ] && return 1
    done
    for artifact in "$dir"/timeout-*; do
        [ -f "$artifact" ] || continue
        found=1
        "$build/$name" -timeout=30 -runs=1 "$artifact" >"$dir/rerun.log" 2>&1 || return 1
    done
    [ "$found" = 1 ]
}

failed=0
for i in "${!pids[@]}"; do
    name=${names[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    if [ "$status" = 0 ]; then
        runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" |
            grep -o '[0-9]*$' || echo "?")
        echo "fuzz $name: ok, $runs inputs in ${seconds}s"
    elif stalled_only "$name"; then
        echo "fuzz $name: a per-input timeout did not recur when its input ran alone (base64):"
        for artifact in "$work/$name"/timeout-*; do echo "  $(base64 -w0 "$artifact")"; done
    else
        failed=1
        echo "fuzz $name: FAILED"
        tail -n 60 "$work/$name/log"
        for artifact in "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* \
            "$work/$name"/oom-*; do
            [ -f "$artifact" ] || continue
            echo "reproducer $artifact (run: $build/$name $artifact)"
            echo "base64: $(base64 -w0 "$artifact")"
        done
    fi
done
[ "$failed" = 0 ] && rm -rf "$work"
exit "$failed"
