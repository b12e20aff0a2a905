#!/usr/bin/env bash
# Tries the README's first commands as a new user would, on a freshly made
# Debian 12 system (minbase plus git, as root, no terminal):
#   1. `bash tools/run.sh` with the keys of an area-code search piped in;
#   2. the README's install steps, then the installed program, from a folder
#      without an AC.DAT, with the same keys and as a one-shot look-up.
# Each must end with status 0 and show 212's place (the location of the
# record 212 in the clone's data/AC.DAT).
#
# The system is made once per machine with debootstrap (Debian's default
# mirror) and kept under $ZONEDEX_FRESH_MACHINE_CACHE (default
# /var/cache/zonedex-fresh-machine); each step runs on a fresh overlay of
# it with /proc, /dev and /dev/pts bound in, and a fresh clone of this
# repository's HEAD (commit first: uncommitted changes are not tried). The
# packages apt downloads are kept beside the system, so that later runs
# install them again without fetching them; nothing installed is kept.
# Needs root, debootstrap and the network. Every mount is undone on every
# way out.
#
# Usage: sudo bash tools/fresh_machine_check.sh
set -euo pipefail

repository=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZONEDEX_FRESH_MACHINE_CACHE:-/var/cache/zonedex-fresh-machine}
base=$cache/bookworm
mirror=http://deb.debian.org/debian
# What a root shell on the fresh machine has, and no more: no terminal, no
# locale.
fresh_environment=(env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

say() { echo "fresh_machine_check: $*"; }
fail() {
  echo "fresh_machine_check: FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, mount, chroot)"
command -v debootstrap >/dev/null || fail "needs debootstrap (apt-get install debootstrap)"
mkdir -p "$cache/apt-archives/partial" "$cache/runs"
# A checkout that another user owns (CI's, read as root) is read all the
# same: git's own configuration for this script, the clone's reader too.
printf '[safe]\n\tdirectory = *\n' >"$cache/gitconfig"
git() { GIT_CONFIG_GLOBAL=$cache/gitconfig command git "$@"; }
git -C "$repository" rev-parse --verify -q HEAD >/dev/null || fail "$repository is not a git checkout"
if [ -n "$(git -C "$repository" status --porcelain --untracked-files=no)" ]; then
  say "note: uncommitted changes in $repository are not tried, only its HEAD"
fi

# One run at a time: the first makes the system, and the runs share the
# folder of downloaded packages.
exec 9>"$cache/lock"
flock 9
if [ ! -e "$base.complete" ]; then
  say "making the Debian 12 system in $base (once per machine)"
  rm -rf "$base.partial" "$base"
  started=$SECONDS
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$base.partial" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    fail "debootstrap failed (log: $cache/debootstrap.log)"
  }
  mv "$base.partial" "$base"
  touch "$base.complete"
  say "system made in $((SECONDS - started)) s"
fi

run_folder=$(mktemp -d "$cache/runs/run.XXXXXX")
root=""
mounted=()
session=""

# Undoes the mounts of the step's system, last first; a busy one is detached
# (lazy) so that nothing stays mounted whatever happened.
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}" 2>/dev/null || true
  done
  mounted=()
}

# The run's folder goes only when nothing under it is mounted any more: a
# bind of /dev left there would have its files removed with it.
cleanup() {
  if [ -n "$session" ]; then
    # setsid made the step's command the leader of a process group of its own.
    kill -TERM -- "-$session" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
  fi
  unmount_all
  if grep -qF " $run_folder/" /proc/self/mountinfo; then
    echo "fresh_machine_check: $run_folder still holds mounts; left in place" >&2
    return
  fi
  rm -rf "$run_folder"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A fresh overlay of the system for one step, the repository cloned into
# /root/zonedex.
fresh_system() {
  local name=$1
  unmount_all
  root=$run_folder/$name/root
  mkdir -p "$run_folder/$name/upper" "$run_folder/$name/work" "$root"
  mount -t overlay overlay \
    -o "lowerdir=$base,upperdir=$run_folder/$name/upper,workdir=$run_folder/$name/work" "$root"
  mounted+=("$root")
  mount --bind /proc "$root/proc"
  mounted+=("$root/proc")
  mount --bind /dev "$root/dev"
  mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts"
  mounted+=("$root/dev/pts")
  mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
  mounted+=("$root/var/cache/apt/archives")
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  git clone -q "$repository" "$root/root/zonedex" 2>/dev/null ||
    fail "cannot clone $repository"
}

# Runs a shell command as root on the step's system, with no terminal (a
# session of its own); its standard output goes to the named file. It runs
# in the background and is waited for, so that a signal to this script is
# acted on at once; the session is ended with the script.
on_system() {
  local output=$1 command=$2
  chroot "$root" setsid -w "${fresh_environment[@]}" bash -c "$command" \
    >"$output" 2>"$output.err" </dev/null &
  session=$!
  local status=0
  wait "$session" || status=$?
  session=""
  return "$status"
}

# The location of the record 212 in the clone's data file, as the program
# prints it: the text after the comma, without its quotes and line end.
place_of_212() {
  local line
  line=$(grep -a -m1 '^212[ ,]' "$root/root/zonedex/data/AC.DAT" | tr -d '\r') ||
    fail "the clone's data/AC.DAT has no record 212"
  line=${line#212}
  line=${line#*,}
  line=${line#\"}
  line=${line%\"}
  printf '%s' "$line"
}

# Fails unless the step ended with status 0 and its output shows 212's
# place as the area-code search prints it.
expect_found() {
  local step=$1 status=$2 output=$3 place=$4
  if [ "$status" -ne 0 ] || ! grep -qaF -- "$place" "$output"; then
    echo "--- standard output (last lines):" >&2
    tail -n 15 "$output" | iconv -f CP437 -t UTF-8 >&2 || true
    echo "--- standard error (last lines):" >&2
    tail -n 30 "$output.err" >&2
    fail "$step: status $status, 212's place \"$place\" $(grep -qaF -- "$place" "$output" && echo shown || echo "not shown")"
  fi
  say "$step: status 0, 212's place shown"
}

# The README's install steps: the sh block that follows the marker line.
install_steps() {
  awk '/^<!-- fresh-machine check: install steps -->$/ { marked = 1; next }
       marked && /^```sh$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside { print }' "$repository/README.md"
}

started=$SECONDS

# 1. The README's run command.
step_started=$SECONDS
fresh_system run
place=$(place_of_212)
status=0
on_system "$run_folder/run.out" "cd /root/zonedex && printf 'a212\\rn' | bash tools/run.sh" || status=$?
expect_found "printf 'a212\\rn' | bash tools/run.sh" "$status" "$run_folder/run.out" "AC Found:"$'\r\n'"$place"
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${binary:Package}\n' | sort)
base_packages=$(dpkg-query --admindir="$base/var/lib/dpkg" -W -f='${binary:Package}\n' | sort)
say "the run step installed $(comm -13 <(echo "$base_packages") <(echo "$installed") | wc -l) packages in $((SECONDS - step_started)) s"

# 2. The README's install steps, then the installed program.
step_started=$SECONDS
fresh_system install
steps=$(install_steps)
[ -n "$steps" ] || fail "README.md holds no install steps after its fresh-machine check marker"
status=0
on_system "$run_folder/install.out" "set -e; cd /root/zonedex; $steps" || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 30 "$run_folder/install.out.err" >&2
  fail "the README's install steps ended with status $status"
fi
say "the README's install steps: status 0"
status=0
on_system "$run_folder/installed.out" "cd / && printf 'a212\\rn' | zonedex" || status=$?
expect_found "printf 'a212\\rn' | zonedex (installed, in /)" "$status" "$run_folder/installed.out" \
  "AC Found:"$'\r\n'"$place"
status=0
on_system "$run_folder/one-shot.out" "cd / && zonedex 212" || status=$?
expect_found "zonedex 212 (installed, in /)" "$status" "$run_folder/one-shot.out" "212 $place"
say "install steps and installed program in $((SECONDS - step_started)) s"

say "passed in $((SECONDS - started)) s"
