#!/usr/bin/env bash
# Builds the Debian package of the release build: build/release/quillmere_<version>_<arch>.deb.
# Install it with: apt install ./build/release/quillmere_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh build
bash tools/page-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release
rm -f build/release/quillmere_*.deb
(cd build/release && cpack -G DEB >/dev/null)
ls build/release/quillmere_*.deb
