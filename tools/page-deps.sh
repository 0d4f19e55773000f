#!/usr/bin/env bash
# Installs the page's npm packages exactly as the lockfile pins them, and only
# when the lockfile, package.json or Node itself changed since the last
# install: a clean install takes a quarter of a minute and changes nothing then.
set -euo pipefail
cd "$(dirname "$0")/../page"

stamp=node_modules/.quillmere-installed
wanted="$(cat package.json package-lock.json | sha256sum | cut -d' ' -f1) node $(node --version)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    exit 0
fi
# npm ci empties node_modules first, so a failed install leaves no stamp behind.
npm ci --no-audit --no-fund --loglevel=error
printf '%s\n' "$wanted" >"$stamp"
