#!/usr/bin/env bash
# Builds quiVern and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their own
# and runs every test there. Any report fails the run. Extra arguments go to ctest (e.g. -L store).
#   QUIVERN_SANITIZE_DIR  build folder (default: build-sanitize in the source tree)
#   QUIVERN_JOBS          parallel jobs for the build and the tests (default: 4)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUIVERN_SANITIZE_DIR:-$root/build-sanitize}"
jobs="${QUIVERN_JOBS:-4}"

"$root/scripts/setup.sh"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIVERN_WERROR=ON \
    -DQUIVERN_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --parallel "$jobs"

# Leaks are reported except inside Qt's PDF module, which keeps allocations of its engine until exit.
# The leak checker's thread walker crashes on this system's C library when it follows the dynamic thread-local
# storage it learned of through __tls_get_addr (seen after tests that load Qt plugins and end worker threads), so
# that tracking is off. Memory reachable only from such storage is then reported as a leak, never hidden.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
