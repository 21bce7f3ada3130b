#!/usr/bin/env bash
# Builds the libFuzzer binaries with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) in a build folder of
# their own and fuzzes each reader for a while, starting from its checked-in corpus. New inputs stay in a work
# folder; an input that crashes a reader is written there as crash-*: fix the reader, then check the input in under
# tests/fuzz/corpus/<reader>/ so the fuzzcorpus tests replay it in every build.
#   scripts/fuzz.sh [seconds per reader] [reader...]      (default: 60 seconds, every reader)
#   QUIVERN_FUZZ_DIR  build folder (default: build-fuzz in the source tree)
#   QUIVERN_JOBS      parallel build jobs (default: 4)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUIVERN_FUZZ_DIR:-$root/build-fuzz}"
jobs="${QUIVERN_JOBS:-4}"
seconds="${1:-60}"
shift || true
readers=("$@")
if [ "${#readers[@]}" -eq 0 ]; then
    readers=(plist zip keys devicekeys tree pasteboard url journal marker csv vcard backupnames restore serveranswers)
fi

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIVERN_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUIVERN_FUZZ=ON -DQUIVERN_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=()
for reader in "${readers[@]}"; do
    targets+=("fuzz_$reader")
done
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for reader in "${readers[@]}"; do
    work="$build/fuzz-work/$reader"
    mkdir -p "$work/corpus"
    echo "== $reader: ${seconds}s"
    if ! (cd "$work" && "$build/tests/fuzz_$reader" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
        -timeout=30 -print_final_stats=1 "$work/corpus" "$root/tests/fuzz/corpus/$reader"); then
        echo "== $reader: crash inputs are in $work" >&2
        status=1
    fi
done
exit "$status"
