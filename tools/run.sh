#!/usr/bin/env bash
# Builds Quillmere and opens the sample document in it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh build
bash tools/page-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: start Quillmere from a desktop session with build/release/quillmere samples/tour.md"
    exit 1
fi
exec build/release/quillmere samples/tour.md
