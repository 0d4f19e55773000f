#!/usr/bin/env bash
# Installs what building and testing Quillmere needs on Debian 12 (run as root).
# Usage: tools/deps.sh build|test
set -euo pipefail

build_packages=(build-essential cmake ninja-build pkg-config libwebkit2gtk-4.1-dev
    nlohmann-json3-dev libbrotli-dev libgtest-dev libatspi2.0-dev libx11-dev)
test_packages=(xvfb xauth xdotool x11-xserver-utils x11-utils dbus-x11 at-spi2-core chromium webkit2gtk-driver poppler-utils
    libreoffice-writer-nogui clang clang-format libclang-rt-14-dev fonts-dejavu-core locales
    desktop-file-utils appstream groff-base man-db weston)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then
    wanted+=("${test_packages[@]}")
fi
if ! command -v node >/dev/null 2>&1; then
    wanted+=(nodejs npm)
fi

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi
