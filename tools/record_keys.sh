#!/usr/bin/env bash
# Records the bytes that real terminals send for each key the line editor
# knows, as fixture files in tests/terminal/keys/: xterm, rxvt-unicode, st,
# kitty, alacritty, xfce4-terminal (VTE), konsole, and tmux and GNU screen
# inside xterm; each with keypad transmit off and on, and with the
# program's own start-up modes (the keypad's cursor block with Num Lock off
# too). Each terminal runs under an X server of its own (Xvfb), all at once,
# and the keys are pressed with xdotool; see tools/record_keys.py. Needs:
# xvfb xterm rxvt-unicode stterm kitty alacritty xfce4-terminal konsole
# tmux screen xdotool x11-utils python3.
# Usage: tools/record_keys.sh [FIRST-DISPLAY-NUMBER] [TERMINAL...]
#   (default 61; one display number each from there on; default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
first=${1:-61}
shift || true
out=tests/terminal/keys
recorder="$PWD/tools/record_keys.py"
mkdir -p "$out"

xterm_version=$(xterm -version | sed 's/.*(\([0-9]*\)).*/\1/')
urxvt_version=$(urxvt -help 2>&1 | sed -n '1s/.* v\([0-9.]*\) .*/\1/p' || true)
st_version=$(st -v 2>&1 | sed "s/st //" || true)
kitty_version=$(kitty --version | sed 's/kitty \([0-9.]*\).*/\1/')
alacritty_version=$(alacritty --version | sed 's/alacritty \([0-9.]*\).*/\1/')
vte_version=$(dpkg-query -W -f='${Version}' libvte-2.91-0 2>/dev/null | sed 's/-.*//' || true)
konsole_version=$(dpkg-query -W -f='${Version}' konsole 2>/dev/null | sed 's/^4://; s/-.*//' || true)
tmux_version=$(tmux -V | sed 's/tmux //')
screen_version=$(screen -v | sed "s/Screen version \([0-9.]*\).*/\1/" || true)

pids=()
servers=()
trap 'for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done' EXIT
display=$first

# record FILE NAME VERSION BUILTIN COMMAND...: runs COMMAND (a terminal that
# runs the recorder) on a display of its own until the fixture is written.
record() {
  local file="$out/$1.txt" name=$2 version=$3 builtin=$4 kept=${kept:-}
  shift 4
  local screen=":$display"
  display=$((display + 1))
  Xvfb "$screen" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  servers+=($!)
  (
    export DISPLAY=$screen
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    # The keypad's digits need Num Lock on; Xvfb starts with it off.
    xdotool key Num_Lock
    rm -f "$file"
    "$@" "$file" "$name" "$version" "$builtin" ${kept:+"$kept"} >/dev/null 2>&1 &
    local pid=$!
    # The terminal's window gets the keys.
    for _ in $(seq 100); do
      window=$(xdotool search --pid "$pid" 2>/dev/null | tail -1 || true)
      [ -z "$window" ] && window=$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1 || true)
      [ -n "$window" ] && { xdotool windowfocus "$window" 2>/dev/null || true; break; }
      sleep 0.1
    done
    for _ in $(seq 900); do
      [ -s "$file" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    sleep 0.5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -s "$file" ] && echo "recorded $file" || echo "FAILED: $file" >&2
  ) &
  pids+=($!)
}

selection=("$@")
run() { local file=$1; shift; if [ ${#selection[@]} -eq 0 ] || [[ " ${selection[*]} " == *" $file "* ]]; then record "$file" "$@"; fi; }

run xterm xterm "$xterm_version" yes xterm -geometry 80x25 -e python3 "$recorder"
run urxvt rxvt-unicode "$urxvt_version" yes urxvt -geometry 80x25 -e python3 "$recorder"
run st st "$st_version" no st -g 80x25 -e python3 "$recorder"
run kitty kitty "$kitty_version" yes kitty -o remember_window_size=no python3 "$recorder"
run alacritty alacritty "$alacritty_version" yes alacritty -e python3 "$recorder"
# xfce4-terminal keeps F1 (its help, which takes the focus), F10 (its menu)
# and F11 (full screen).
kept=F1,F10,F11 run vte "xfce4-terminal (VTE)" "$vte_version" yes \
  xfce4-terminal --disable-server -x python3 "$recorder"
run konsole konsole "$konsole_version" yes konsole --nofork -e python3 "$recorder"
run tmux tmux "$tmux_version/xterm-$xterm_version" yes \
  xterm -geometry 80x25 -e tmux -L tm-zonedex-keys -f /dev/null new-session python3 "$recorder"
run screen screen "$screen_version/xterm-$xterm_version" yes \
  xterm -geometry 80x25 -e screen -S zonedex-keys python3 "$recorder"
for pid in "${pids[@]}"; do wait "$pid" || true; done
