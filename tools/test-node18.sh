#!/usr/bin/env bash
# Builds the viewer page with Debian 12's own Node.js (18) and checks that the
# result is byte for byte what the machine's Node builds. The Debian packages
# are unpacked into build/debian-node and run from there; the machine's Node
# stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=$root/build/debian-node

# madison lists the newest first; Debian 12 carries 18.x.
version=$(apt-cache madison nodejs | awk '{print $3}' | grep -m1 '^18\.' || true)
if [ -z "$version" ]; then
    echo "no Debian Node.js 18 in the package lists (is this Debian 12?)" >&2
    exit 1
fi
libnode=$(apt-cache show "nodejs=$version" | sed -n 's/^Depends:.*\(libnode[0-9]*\).*/\1/p' | head -1)

if [ ! -f "$work/$version.unpacked" ]; then
    rm -rf "$work"
    mkdir -p "$work/debs"
    if ! (cd "$work/debs" && apt-get download -q "nodejs=$version" "$libnode=$version" \
        node-cjs-module-lexer node-undici node-acorn >"$work/download.log" 2>&1); then
        cat "$work/download.log" >&2
        exit 1
    fi
    for deb in "$work"/debs/*.deb; do
        dpkg -x "$deb" "$work/root"
    done
    touch "$work/$version.unpacked"
fi

# Debian's libnode loads parts of itself from /usr/share/nodejs, so that folder is
# laid over /usr/share in a private mount namespace for the one build.
node18="$work/root/usr/bin/node"
rm -rf "$work/out-18" "$work/out-current"
unshare --mount --propagation private env LD_LIBRARY_PATH="$work/root/usr/lib/x86_64-linux-gnu" \
    NODE18="$node18" OUT="$work/out-18" bash -euo pipefail -c '
        mount -t overlay overlay -o "lowerdir=$(dirname "$NODE18")/../share:/usr/share" /usr/share
        echo "Debian Node $("$NODE18" --version)"
        case $("$NODE18" --version) in v18.*) ;; *) echo "not Node 18" >&2; exit 1 ;; esac
        cd page
        "$NODE18" node_modules/vite/bin/vite.js build --logLevel warn --outDir "$OUT/dist" --emptyOutDir
        "$NODE18" scripts/embed.mjs "$OUT/dist" "$OUT/embedded_assets.cpp"'

(cd page &&
    node node_modules/vite/bin/vite.js build --logLevel warn --outDir "$work/out-current/dist" --emptyOutDir &&
    node scripts/embed.mjs "$work/out-current/dist" "$work/out-current/embedded_assets.cpp")
diff -r "$work/out-18" "$work/out-current"
echo "Node 18 builds the same page as Node $(node --version)"
