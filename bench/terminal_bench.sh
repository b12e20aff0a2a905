#!/bin/sh
# Figures of the program on a terminal: CPU while it waits at the menu, bytes
# for the title screen and for one scrolled row. Builds the release binary
# and the measuring tool, then runs it on a pseudo-terminal.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build/terminal-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zonedex terminal_bench >/dev/null
"$build/bench/terminal_bench" "$build/zonedex"
