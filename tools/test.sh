#!/usr/bin/env bash
# Builds Zonedex and runs every test: the optimised build with g++, then the
# address + undefined-behaviour sanitizer build with clang.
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
