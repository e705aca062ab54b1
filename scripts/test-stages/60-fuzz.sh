#!/usr/bin/env bash
# Fuzzes the reading and writing path for a bounded time (FUZZ_SECONDS, default 60) with clang's
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, in the sanitizer stage's build
# directory beside BUILD_DIR. `make fuzz` runs it for an hour. New inputs go to the build directory,
# never to the shipped seed corpus; an input that breaks the round trip is kept as
# fuzz-artifacts/crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh hardening
fuzz_dir="${FUZZ_BUILD_DIR:-${BUILD_DIR:-build}-sanitize}" # shared with the sanitizer stage
seconds="${FUZZ_SECONDS:-60}"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKLEINTEXT_SANITIZE=ON -DKLEINTEXT_FUZZ=ON >/dev/null
cmake --build "$fuzz_dir" --target kleintext_fuzz -j"$(nproc)"

mkdir -p "$fuzz_dir/fuzz-corpus" "$fuzz_dir/fuzz-artifacts"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/test-stages/lsan.supp"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$fuzz_dir/runtime"
# Every round saves through a synced temporary file: in memory where the machine has it.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# -timeout: one input taking over 10 s counts as a hang; -rss_limit_mb: runaway memory as a failure.
# The fuzzer's progress lines go to a log; only its verdict comes here.
log="$fuzz_dir/fuzz.log"
if ! "$fuzz_dir/tests/fuzz/kleintext_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$fuzz_dir/fuzz-artifacts/" \
    "$fuzz_dir/fuzz-corpus" tests/fuzz/corpus >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "Fuzzing found a failure; the input is in $fuzz_dir/fuzz-artifacts/ (full log: $log)." >&2
    exit 1
fi
grep -E '^(stat::|#[0-9]+[[:space:]]+DONE)' "$log"
