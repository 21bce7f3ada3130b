#!/usr/bin/env bash
# Installs every Debian package quiVern needs to build, test and run. Safe to run again: it installs only
# what is missing, quietly, and fails loudly when a package cannot be installed.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config lld
    qt6-base-dev qt6-svg-dev qt6-pdf-dev libgl-dev libxkbcommon-dev
    libssl-dev libsqlite3-dev zlib1g-dev libminizip-dev libplist-dev
    libsecret-1-dev libcsv-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-font-awesome python3-fonttools
    zip unzip openssl python3 xvfb xauth
    qt6-httpserver-dev qt6-websockets-dev libmicrohttpd-dev
    clang libfuzzer-14-dev libclang-rt-14-dev
    gnome-keyring libsecret-tools dbus
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "setup: missing packages (${missing[*]}) and no root rights to install them" >&2
        exit 1
    fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log="$(mktemp)"
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: FAILED to install: ${missing[*]}" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"

for pkg in "${missing[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        echo "setup: package $pkg is still missing after installation" >&2
        exit 1
    fi
done
