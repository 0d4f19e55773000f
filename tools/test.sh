#!/usr/bin/env bash
# Builds Quillmere and runs every test: core unit tests, the page in Chromium,
# the real program under Xvfb and under Wayland, the same core and app tests
# again in an AddressSanitizer/UBSan build, the Debian package (built,
# installed, checked, purged), plus a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

step() { printf '\n==> %s (%s)\n' "$*" "$(date +%T)"; }

step "installing packages"
bash tools/deps.sh test
bash tools/page-deps.sh

step "format check"
clang-format --dry-run --Werror src/main.cpp src/core/*.cpp src/core/*.h src/platform/gtk/*.cpp src/platform/gtk/*.h \
    tests/core/*.cpp tests/core/*.h tests/gtk/*.cpp

# Test builds never reach the real product website: long app runs outlive the
# page's start-up update check. Nothing listens on this loopback port.
export QUILLMERE_WEBSITE=https://127.0.0.1:9

step "building (test build with automation)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_AUTOMATION=ON \
    -DQUILLMERE_WEBSITE="$QUILLMERE_WEBSITE" >/dev/null
cmake --build build/test -j "$jobs"
if grep -rq "quillmere\.app" build/test/page-dist; then
    echo "the test build still names the real product website" >&2
    exit 1
fi

# --- build-ship: Debian 12's own Node.js -------------------------------------
step "page build with Debian 12's own Node.js 18"
bash tools/test-node18.sh
# --- end build-ship: Debian 12's own Node.js ---------------------------------

step "core tests"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# Root reads and writes any file, so the refusals of unreadable files,
# read-only files and folders only happen for someone else. Run the core
# tests once more as a throw-away system user, from a private copy it can
# read wherever the checkout lies.
run_core_tests_unprivileged() {
    local user=quillmere-tests copy
    if [ "$(id -u)" -ne 0 ]; then
        echo "(already unprivileged; the run above covered it)"
        return
    fi
    id -u "$user" >/dev/null 2>&1 \
        || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    copy=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-core-tests.XXXXXX")
    cp build/test/tests/core/core_tests "$copy/"
    cp -R tests/core/fixtures "$copy/fixtures"
    chmod -R a+rX "$copy"
    local status=0
    (cd / && setpriv --reuid="$user" --regid="$user" --clear-groups --reset-env \
        env TMPDIR=/tmp QUILLMERE_CORE_FIXTURES="$copy/fixtures" "$copy/core_tests" --gtest_brief=1) || status=$?
    rm -rf "$copy"
    return "$status"
}
step "core tests as an unprivileged user"
run_core_tests_unprivileged

step "page tests (Chromium)"
QUILLMERE_PAGE_DIST="$root/build/test/page-dist" \
    node tools/node-tests.mjs --concurrency=4 --timeout=300000 tests/page/

run_app_tests() {
    local binary=$1 timeout=$2
    shift 2
    QUILLMERE_BIN="$binary" QUILLMERE_PAGE_DIST="$root/build/test/page-dist" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        node tools/node-tests.mjs --concurrency=1 --timeout="$timeout" "$@"
}
# The hostile-document suites exercise the page rather than the host, take
# minutes (every case is timed) and run once, in the test build.
host_app_tests=$(ls tests/app/*.test.mjs | grep -v -e pathological -e xss)

step "app tests (the real program under Xvfb)"
run_app_tests "$root/build/test/quillmere" 240000 $host_app_tests

step "hostile documents in the real program"
run_app_tests "$root/build/test/quillmere" 900000 tests/app/pathological.test.mjs tests/app/xss.test.mjs

# --- build-ship: Wayland ---------------------------------------------------
step "app tests under Wayland (weston, headless)"
# The files whose checks need no X11 tools; the rest of them skip there.
bash tools/test-wayland.sh "$root/build/test/quillmere" tests/app/spine.test.mjs tests/app/open.test.mjs \
    tests/app/about.test.mjs tests/app/pdf.test.mjs tests/app/crash.test.mjs tests/app/wayland.test.mjs
# --- end build-ship: Wayland -----------------------------------------------

step "sanitizer build (ASan + UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_AUTOMATION=ON -DQUILLMERE_SANITIZE=ON \
    -DQUILLMERE_WEBSITE="$QUILLMERE_WEBSITE" \
    -DQUILLMERE_PAGE_TABLE="$root/build/test/generated/embedded_assets.cpp" >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"
# GTK and WebKit are not built with the sanitizers and keep caches alive until
# exit, so leak reports would be theirs; memory errors in our code still stop the run.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_app_tests "$root/build/asan/quillmere" 240000 $host_app_tests

# --- build-ship: Debian package ---------------------------------------------
step "Debian package (build, install, open a document, purge)"
bash tools/test-package.sh
# --- end build-ship: Debian package -----------------------------------------

if [ -f fuzz/run.sh ]; then
    step "fuzzing (bounded)"
    # A short run on every change; fuzz/run.sh takes FUZZ_SECONDS for longer ones.
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash fuzz/run.sh
fi

step "all tests passed"
