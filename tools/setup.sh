#!/usr/bin/env bash
# Installs what building and testing Zonedex needs, if anything is missing.
# Runs apt-get only when a package is absent; as a normal user it says what
# to install instead. Usage: tools/setup.sh [run|test|web]
set -euo pipefail

# Building and running the program alone (tools/run.sh, the README's install
# steps) needs only these.
want=(cmake ninja-build g++)
if [ "${1:-test}" = test ]; then
  # pkg-config finds libvterm; ncurses-term: terminfo entries the tests name
  # (st-256color); ncurses-bin: tic, which makes the tests' own entries.
  want+=(pkg-config clang clang-tidy libclang-rt-dev libgtest-dev libvterm-dev tmux ncurses-term
         ncurses-bin strace)
fi
# The browser build (tools/web.sh), and for the tests the browser itself.
if [ "${1:-test}" = web ] || [ "${1:-test}" = test ]; then
  want+=(emscripten node-acorn fonts-dejavu-core python3)
  command -v npm >/dev/null || want+=(npm)
fi
if [ "${1:-test}" = test ]; then
  want+=(chromium fontconfig)
fi

missing=()
for package in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Zonedex needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
