#!/usr/bin/env bash
# Fuzzes the picture loader format by format, within a budget of wall-clock time.
#   run_fuzz.sh FUZZER SEEDS WORK SECONDS
# SEEDS holds one directory of seeds per format (make_corpus). Each format runs with
# its own seeds, so that its decoder gets its share of the time; as many run at once
# as QUILLMERE_FUZZ_JOBS says (default: the cores, at most one per format), and the
# SECONDS are divided among the rounds this needs. Inputs that libFuzzer finds new go
# to WORK/corpus/FORMAT, findings to WORK/findings, logs to WORK/logs.
# Any crash, leak, timeout (-timeout), or memory beyond -rss_limit_mb fails the run.
set -uo pipefail
fuzzer=$(realpath "$1")
seeds=$(realpath "$2")
work=$3
budget=$4
dictionary=$(dirname "$(realpath "$0")")/picture.dict

formats=()
for dir in "$seeds"/*/; do formats+=("$(basename "$dir")"); done
jobs=${QUILLMERE_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt ${#formats[@]} ] && jobs=${#formats[@]}
rounds=$(( (${#formats[@]} + jobs - 1) / jobs ))
seconds=$(( budget / rounds ))

# The corpus grows from run to run; findings and logs are this run's own.
rm -rf "$work/logs" "$work/findings"
mkdir -p "$work/logs" "$work/findings"
echo "fuzzing ${#formats[@]} formats, $jobs at a time, $seconds s each"

# ASan keeps 256 MiB of freed memory in quarantine by default, which counts against
# -rss_limit_mb: after a few legal pictures of 2^24 pixels (a progressive JPEG of
# that size alone needs 144 MiB) the fuzzer would report an out-of-memory that is
# the quarantine's. 16 MiB keeps use-after-free detection for everything but those.
export ASAN_OPTIONS="quarantine_size_mb=16:${ASAN_OPTIONS:-}"

run_one() {
    local format=$1
    mkdir -p "$work/corpus/$format"
    # The picture files are small; 64 KiB leaves room for several tables and chunks.
    # A single allocation above the RSS limit counts as a finding as well.
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -max_len=65536 \
        -dict="$dictionary" -print_final_stats=1 -artifact_prefix="$work/findings/$format-" \
        "$work/corpus/$format" "$seeds/$format" >"$work/logs/$format.log" 2>&1
}

failed=0
for ((start = 0; start < ${#formats[@]}; start += jobs)); do
    pids=()
    for format in "${formats[@]:start:jobs}"; do
        run_one "$format" &
        pids+=("$!")
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            failed=1
        fi
    done
done

# One line per format: executions, coverage (edges, features), peak memory.
printf '%-6s %12s %7s %7s %9s %s\n' format executions cov ft peak_rss result
for format in "${formats[@]}"; do
    log="$work/logs/$format.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    result=ok
    grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |ALARM|out-of-memory|broken promise|deadly signal' "$log" && result=FAILED
    printf '%-6s %12s %7s %7s %8sM %s\n' "$format" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${rss:-?}" "$result"
done

if [ "$failed" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    echo "the fuzzer found inputs that break the loader:" >&2
    ls -l "$work/findings" >&2
    for log in "$work"/logs/*.log; do
        if grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |ALARM|out-of-memory|broken promise|deadly signal' "$log"; then
            echo "---- $log" >&2
            grep -E -A40 '^==[0-9]+==ERROR|ALARM|out-of-memory|broken promise|deadly signal' "$log" | head -n 80 >&2
        fi
    done
    echo "Fix each, and keep the input in tests/fixtures/fuzz-regressions/." >&2
    exit 1
fi
