#!/usr/bin/env bash
# Builds Zonedex and starts it in the folder that holds the shipped AC.DAT.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target zonedex >/dev/null
cd data
exec ../build/release/zonedex
