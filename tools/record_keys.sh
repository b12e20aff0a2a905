#!/usr/bin/env bash
# Records the bytes that real terminals send for each key the line editor
# knows, as fixture files in tests/terminal/keys/: xterm, rxvt-unicode, st,
# and tmux and GNU screen inside xterm, each with keypad transmit off and on.
# Runs an X server of its own (Xvfb) and presses the keys with xdotool; see
# tools/record_keys.py. Needs: xvfb xterm rxvt-unicode stterm tmux screen
# xdotool x11-utils python3.
# Usage: tools/record_keys.sh [DISPLAY-NUMBER]   (default 61)
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-61}"
out=tests/terminal/keys
recorder="$PWD/tools/record_keys.py"
mkdir -p "$out"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# The keypad's digits need Num Lock on.
xdotool key Num_Lock  # Xvfb starts with it off

xterm_version=$(xterm -version | sed 's/.*(\([0-9]*\)).*/\1/')
urxvt_version=$(urxvt -help 2>&1 | sed -n '1s/.* v\([0-9.]*\) .*/\1/p' || true)
st_version=$(st -v 2>&1 | sed "s/st //" || true)
tmux_version=$(tmux -V | sed 's/tmux //')
screen_version=$(screen -v | sed "s/Screen version \([0-9.]*\).*/\1/" || true)

# record FILE NAME VERSION BUILTIN COMMAND...: runs COMMAND (a terminal that
# runs the recorder) until the fixture is written.
record() {
  local file="$out/$1.txt" name=$2 version=$3 builtin=$4
  shift 4
  rm -f "$file"
  "$@" "$file" "$name" "$version" "$builtin" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 600); do
    [ -s "$file" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep 0.5
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -s "$file" ] && echo "recorded $file" || echo "FAILED: $file" >&2
}

record xterm xterm "$xterm_version" yes xterm -geometry 80x25 -e python3 "$recorder"
record urxvt rxvt-unicode "$urxvt_version" yes urxvt -geometry 80x25 -e python3 "$recorder"
record st st "$st_version" no st -g 80x25 -e python3 "$recorder"
record tmux tmux "$tmux_version/xterm-$xterm_version" yes \
  xterm -geometry 80x25 -e tmux -L zonedex-keys -f /dev/null new-session python3 "$recorder"
record screen screen "$screen_version/xterm-$xterm_version" yes \
  xterm -geometry 80x25 -e screen -S zonedex-keys python3 "$recorder"
