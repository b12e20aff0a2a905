#!/usr/bin/env bash
# Builds Zonedex and starts it in the folder that holds the shipped AC.DAT.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh run
# The run preset builds the program, its manual page and data, no tests.
cmake --preset run >/dev/null
cmake --build --preset run >/dev/null
cd data
exec ../build/run/zonedex
