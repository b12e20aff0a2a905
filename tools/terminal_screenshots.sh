#!/usr/bin/env bash
# Runs Zonedex in real terminals under an X server of its own (Xvfb) through
# a short walkthrough, at 80x25 and at 80x24, and saves screenshots: the
# title, a location search typed with the key row shown and insert mode on
# (Ctrl-T, Home, Ins), the closing question after the list has scrolled, and
# the terminal after N. Terminals: xterm, rxvt-unicode, st, and tmux and GNU
# screen inside xterm (tmux's status line takes a row, so its xterm is one
# row taller). Needs: xvfb xterm rxvt-unicode stterm tmux screen xdotool
# imagemagick x11-utils, and a release build.
# Usage: tools/terminal_screenshots.sh [OUTPUT-DIR] [DISPLAY-NUMBER]
#   (default /tmp/zonedex-screenshots, display 62). With ZONEDEX_DOCS=1 the
#   80x24 closing question of each terminal is copied to docs/terminals/.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-/tmp/zonedex-screenshots}"
display=":${2:-62}"
binary="$PWD/${ZONEDEX_BINARY:-build/release/zonedex}"
[ -x "$binary" ] || { echo "no $binary: build the release preset first" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
cp data/AC.DAT "$work/"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# What runs in each terminal: Zonedex, then a line saying how it ended, so
# that the last screenshot shows the terminal as the program left it; it
# ends when the walkthrough is done (and with it tmux or screen).
run="cd '$work' && '$binary'; echo \"[zonedex ended with status \$?]\";
  while [ ! -e '$work/done' ]; do sleep 0.2; done"

shot() { import -window "$1" "$2"; echo "saved $2"; }

# walkthrough NAME ROWS COMMAND...: starts COMMAND (a terminal running $run)
# and takes the screenshots NAME-ROWS-*.png.
walkthrough() {
  local name=$1 rows=$2
  shift 2
  rm -f "$work/done"
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no window for $name" >&2; kill "$pid"; return; }
  xdotool windowfocus "$window"
  sleep 2.5
  local prefix="$out/$name-80x$rows"
  shot "$window" "$prefix-1-title.png"
  xdotool key l
  sleep 0.5
  xdotool key ctrl+t
  xdotool type --delay 80 "york"
  xdotool key Home Insert
  xdotool type --delay 80 "new "
  sleep 0.8
  shot "$window" "$prefix-2-typing.png"
  xdotool key Return
  sleep 2.5
  shot "$window" "$prefix-3-question.png"
  xdotool key n
  sleep 1.5
  shot "$window" "$prefix-4-ended.png"
  touch "$work/done"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for rows in 25 24; do
  walkthrough xterm "$rows" xterm -geometry "80x$rows" -e sh -c "$run"
  walkthrough urxvt "$rows" urxvt -geometry "80x$rows" -e sh -c "$run"
  walkthrough st "$rows" st -g "80x$rows" -e sh -c "$run"
  walkthrough tmux "$rows" xterm -geometry "80x$((rows + 1))" \
    -e tmux -L zonedex-shots -f /dev/null new-session "$run"
  walkthrough screen "$rows" xterm -geometry "80x$rows" -e screen -S zonedex-shots sh -c "$run"
done

if [ "${ZONEDEX_DOCS:-0}" = 1 ]; then
  mkdir -p docs/terminals
  for name in xterm urxvt st tmux screen; do
    cp "$out/$name-80x24-3-question.png" "docs/terminals/$name.png"
  done
fi
