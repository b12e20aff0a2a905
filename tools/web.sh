#!/usr/bin/env bash
# Builds Zonedex for a web browser into build/web/site (index.html at its
# top) and serves that folder on 127.0.0.1 with Python's http.server.
# Installs what is missing first: emscripten, the font, the npm packages.
# Usage: tools/web.sh [--build-only] [--port N]
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
port=8437
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=true ;;
    --port) port="$2"; shift ;;
    *) echo "usage: tools/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

bash tools/setup.sh web
# The page's npm packages, exactly as web/package-lock.json has them.
if [ ! -f web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
# Debian's emscripten finds its own JavaScript modules (acorn) there.
export NODE_PATH=/usr/share/nodejs
cmake --preset web
cmake --build --preset web
echo "Built the page in build/web/site"
$build_only && exit 0

echo "Zonedex in a browser: http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
