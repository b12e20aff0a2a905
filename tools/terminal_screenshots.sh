#!/usr/bin/env bash
# Runs Zonedex in real terminals under an X server of its own (Xvfb) through
# a short walkthrough, each terminal at its own default window size, and
# saves screenshots: the title, a location search typed with the key row
# shown and insert mode on (Ctrl-T, Home, Ins), the closing question after
# the list has scrolled, and the terminal after N. Terminals: xterm,
# rxvt-unicode, st, kitty, alacritty, xfce4-terminal and lxterminal (VTE),
# konsole, and tmux and GNU screen inside a default xterm. Needs: xvfb xterm
# rxvt-unicode stterm kitty alacritty xfce4-terminal lxterminal konsole tmux
# screen xdotool imagemagick x11-utils, and a release build.
# Usage: tools/terminal_screenshots.sh [OUTPUT-DIR] [DISPLAY-NUMBER] [TERMINAL...]
#   (default /tmp/zonedex-screenshots, display 62, every terminal). With
#   ZONEDEX_DOCS=1 the closing question of each terminal is copied to
#   docs/terminals/.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-/tmp/zonedex-screenshots}"
display=":${2:-62}"
shift 2 || shift $# || true
selection=("$@")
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

shot() { if import -window "$1" "$2"; then echo "saved $2"; else echo "FAILED: $2" >&2; fi; }

# walkthrough NAME COMMAND...: starts COMMAND (a terminal running $run) and
# takes the screenshots NAME-*.png.
walkthrough() {
  local name=$1
  shift
  if [ ${#selection[@]} -gt 0 ] && [[ " ${selection[*]} " != *" $name "* ]]; then return; fi
  rm -f "$work/done"
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
    # Terminals started through a launcher of their own own no window by
    # that pid: the newest visible window is theirs.
    [ -z "$window" ] && window=$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no window for $name" >&2; kill "$pid"; return; }
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 3
  local prefix="$out/$name"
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
  sleep 0.5
}

# Each at its default size (xterm's 80 x 24, kitty's 71 x 20, ...); tmux's
# status line leaves an 80 x 23 pane of xterm's window.
walkthrough xterm xterm -e sh -c "$run"
walkthrough urxvt urxvt -e sh -c "$run"
walkthrough st st -e sh -c "$run"
walkthrough kitty kitty -o remember_window_size=no sh -c "$run"
walkthrough alacritty alacritty -e sh -c "$run"
walkthrough xfce4-terminal xfce4-terminal --disable-server -x sh -c "$run"
walkthrough lxterminal lxterminal -e sh -c "$run"
walkthrough konsole konsole --nofork -e sh -c "$run"
walkthrough tmux xterm -e tmux -L tm-zonedex-shots -f /dev/null new-session "$run"
walkthrough screen xterm -e screen -S zonedex-shots sh -c "$run"

if [ "${ZONEDEX_DOCS:-0}" = 1 ]; then
  mkdir -p docs/terminals
  for name in xterm urxvt st kitty alacritty xfce4-terminal lxterminal konsole tmux screen; do
    [ -e "$out/$name-3-question.png" ] && cp "$out/$name-3-question.png" "docs/terminals/$name.png"
  done
fi
