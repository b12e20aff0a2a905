#!/usr/bin/env bash
# Builds Zonedex and runs every test: the optimised build with g++, then the
# address + undefined-behaviour sanitizer build with clang, the fuzzers for a
# few seconds, and last the browser build with its page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
export LANG=C.UTF-8
for preset in release sanitize; do
  echo "== $preset =="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
bash tools/fuzz.sh 5
echo "== web =="
bash tools/web.sh --build-only
ctest --preset web
