#!/usr/bin/env bash
# Configures, builds and runs every test of quiVern.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUIVERN_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"

# CI treats warnings as errors and, since it only runs the tests once, builds without debug information.
werror=OFF
debuginfo=ON
if [ -n "${CI:-}" ]; then
    werror=ON
    debuginfo=OFF
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIVERN_WERROR="$werror" \
    -DQUIVERN_DEBUG_INFO="$debuginfo" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
