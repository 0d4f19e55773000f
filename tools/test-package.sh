#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks what it put
# where and that the installed program opens a document under Xvfb, then
# purges it and checks that nothing of it is left. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
app_id=app.quillmere.Quillmere
scratch=$(mktemp -d)
installed=no
# The desktop trigger writes this cache afresh; where there was none, other
# programs looked up handlers without it, and should go on doing so.
mime_cache=/usr/share/applications/mimeinfo.cache
[ -e "$mime_cache" ] && had_mime_cache=yes || had_mime_cache=no
cleanup() {
    # A failed check must not leave the package on the machine.
    if [ "$installed" = yes ]; then
        dpkg --purge quillmere >/dev/null 2>&1 || true
    fi
    if [ "$had_mime_cache" = no ]; then
        rm -f "$mime_cache"
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

bash tools/package.sh >"$scratch/package.log" 2>&1 || { cat "$scratch/package.log" >&2; fail "building the package"; }
deb=$(ls build/release/quillmere_*.deb)
echo "built $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libsoup-3.0-0 libbrotli1 hicolor-icon-theme shared-mime-info; do
    case ", $depends" in *", $needed "* | *", $needed,"* | *", $needed") ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

# What cmake --install puts in place, as absolute paths under /usr.
DESTDIR="$scratch/staged" cmake --install build/release --prefix /usr >/dev/null
(cd "$scratch/staged" && find . ! -type d | sed 's/^\.//' | sort) >"$scratch/installed-by-cmake"

desktop-file-validate "data/$app_id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net --pedantic "data/$app_id.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "the AppStream metadata does not validate"; }
groff -man -Tutf8 -ww -z build/release/generated/quillmere.1 2>"$scratch/man.log"
[ ! -s "$scratch/man.log" ] || { cat "$scratch/man.log" >&2; fail "the manual page has warnings"; }

# Which desktop entries claim a MIME type, from the cache the triggers rebuild.
claims() {
    grep -s "^$1=" /usr/share/applications/mimeinfo.cache | grep -c "$app_id.desktop" || true
}
icon_cached() {
    grep -a -c "$app_id" /usr/share/icons/hicolor/icon-theme.cache || true
}

# A package left behind by an interrupted run would hide what this one does.
dpkg --purge quillmere >/dev/null 2>&1 || true

echo "installing"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$root/$deb" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "installing the package"; }

dpkg -L quillmere | sort | while read -r path; do
    [ -d "$path" ] || echo "$path"
done >"$scratch/installed-by-dpkg"
diff -u "$scratch/installed-by-cmake" "$scratch/installed-by-dpkg" ||
    fail "dpkg -L and cmake --install list different files"

desktop-file-validate "/usr/share/applications/$app_id.desktop" || fail "the installed desktop entry does not validate"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "the installed AppStream metadata does not validate"
[ "$(man -w quillmere 2>/dev/null)" = /usr/share/man/man1/quillmere.1.gz ] || fail "man quillmere finds no manual page"
! ldd /usr/bin/quillmere | grep 'not found' || fail "the installed program misses libraries"

# The triggers of desktop-file-utils, shared-mime-info and the icon cache ran.
[ "$(claims text/markdown)" -ge 1 ] || fail "the desktop cache does not offer Quillmere for text/markdown"
# A viewer of Markdown must not become the default for every text file.
[ "$(claims text/plain)" -eq 0 ] || fail "the desktop entry claims text/plain"
grep -q '^text/markdown:\*\.mdown$' /usr/share/mime/globs || fail "the MIME database lacks *.mdown"
[ "$(icon_cached)" -ge 1 ] || fail "the icon cache does not hold the icon"

echo "opening a document with the installed program"
mkdir -p "$scratch/home" "$scratch/doc"
printf '# Packaged\n\nOpened by the installed program.\n' >"$scratch/doc/packaged.md"
# Its own network namespace: the start-up update check must not reach the
# real website from a test.
HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_CONFIG_HOME="$scratch/home/.config" WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
        unshare --net /usr/bin/quillmere "$1/packaged.md" 2>"$1/stderr.log" &
        program=$!
        window=$(timeout 30 xdotool search --sync --name "^packaged\.md — Quillmere$" | head -1) || true
        classes=$(xdotool search --classname "^app\.quillmere\.Quillmere$" 2>/dev/null || true)
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
        if [ -z "$window" ]; then
            echo "the installed program did not show the document in its title" >&2
            cat "$1/stderr.log" >&2
            exit 1
        fi
        case " $classes " in *"$window"*) ;; *) echo "the window is not of class '"$app_id"'" >&2; exit 1 ;; esac
    ' check "$scratch/doc" || fail "the installed program"

echo "removing"
dpkg --purge quillmere >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; fail "purging the package"; }
installed=no
if dpkg-query -W -f='${Status}' quillmere 2>/dev/null | grep -q installed; then
    fail "the package is still installed"
fi
while read -r path; do
    [ ! -e "$path" ] || fail "$path is left after purging"
done <"$scratch/installed-by-dpkg"
[ "$(claims text/markdown)" -eq 0 ] || fail "the desktop cache still offers Quillmere"
[ "$(icon_cached)" -eq 0 ] || fail "the icon cache still holds the icon"
echo "the package installs, works and leaves nothing behind"
