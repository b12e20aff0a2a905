#!/usr/bin/env bash
# Builds Zonedex and runs every test: the optimised build with g++, then the
# address + undefined-behaviour sanitizer build with clang, clang-tidy, the
# fuzzers for a few seconds, and last the browser build with its page in headless Chromium.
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
echo "== clang-tidy =="
# The checks of .clang-tidy, every one an error, over each file the release
# build compiles and the project headers they include. g++'s own warning
# options are unknown to clang and are let pass.
tidy_log=$(mktemp)
if ! run-clang-tidy -p build/release -quiet -j "$(nproc)" \
  -header-filter="$PWD/(src|tests|tools|bench)/" -extra-arg=-Wno-unknown-warning-option \
  "$PWD/(src|tests|tools|bench)/" >"$tidy_log" 2>&1; then
  grep -E 'warning:|error:' -A3 "$tidy_log" >&2 || cat "$tidy_log" >&2
  rm -f "$tidy_log"
  exit 1
fi
rm -f "$tidy_log"
bash tools/fuzz.sh 5
echo "== web =="
bash tools/web.sh --build-only
ctest --preset web
