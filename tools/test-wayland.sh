#!/usr/bin/env bash
# Runs the app tests that need no X11 tools against the real program under
# Wayland: weston's headless compositor, GDK_BACKEND=wayland, no X display.
# Usage: tools/test-wayland.sh <program> <test file>...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
binary=$(realpath "$1")
shift

runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=quillmere-test-$$
# The protocol log is how the tests read the window's title, app id and dialogs.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    --width=1280 --height=1024 --log="$runtime/weston.log" --logger-scopes=log,proto >/dev/null 2>&1 &
weston=$!
cleanup() {
    kill "$weston" 2>/dev/null || true
    wait "$weston" 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not start" >&2; exit 1; }

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland \
    QUILLMERE_WESTON_LOG="$runtime/weston.log" QUILLMERE_BIN="$binary" \
    QUILLMERE_PAGE_DIST="$root/build/test/page-dist" \
    node tools/node-tests.mjs --concurrency=1 --timeout=240000 "$@"
