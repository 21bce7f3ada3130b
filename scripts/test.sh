#!/usr/bin/env bash
# Configures, builds and runs every test of quiVern.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUIVERN_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"

# CI treats warnings as errors and, since it builds everything once and only runs the tests, builds without debug
# information and compiles each test binary as one unit (the fewest compiles; a developer's build keeps batches of
# a few files so that changing one test recompiles little).
werror=OFF
debuginfo=ON
batch=8
if [ -n "${CI:-}" ]; then
    werror=ON
    debuginfo=OFF
    batch=0
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIVERN_WERROR="$werror" \
    -DQUIVERN_DEBUG_INFO="$debuginfo" -DQUIVERN_UNITY_BATCH_SIZE="$batch" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
