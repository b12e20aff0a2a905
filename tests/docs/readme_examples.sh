#!/usr/bin/env bash
# Runs every shell example of the README that is marked as runnable (the
# line "<!-- runnable example -->" before its ```sh block), as written, and
# compares its standard output with the ```text block that follows it, if
# one does (CR LF read as LF). Each example runs in a folder laid out as the
# repository's root after `bash tools/run.sh` (data/AC.DAT, and
# build/run/zonedex the program under test), with a copy of the build
# installed under a temporary prefix first on the PATH, as `zonedex`.
# Usage: readme_examples.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Splits the README into one file per runnable example (N.sh) and its
# expected output (N.out, where it shows one).
awk -v out="$work" '
  /^<!-- runnable example -->$/ { marked = 1; next }
  marked && /^```sh$/ { n++; file = out "/" n ".sh"; printf "" > file; inside = 1; marked = 0; next }
  inside && /^```$/ { inside = 0; after = 1; next }
  inside { print > file; next }
  after && /^$/ { next }
  after && /^```text$/ { file = out "/" n ".out"; printf "" > file; shown = 1; after = 0; next }
  after { after = 0 }
  shown && /^```$/ { shown = 0; next }
  shown { print > file; next }
  marked && !/^$/ { marked = 0 }
' "$source/README.md"

examples=("$work"/*.sh)
[ -e "${examples[0]}" ] || { echo "README.md marks no runnable example" >&2; exit 1; }
failed=0
for example in "${examples[@]}"; do
  root=$work/root
  rm -rf "$root"
  mkdir -p "$root/data" "$root/build/run"
  cp "$source/data/AC.DAT" "$root/data/"
  ln -s "$(cd "$build" && pwd)/zonedex" "$root/build/run/zonedex"
  status=0
  (cd "$root" && PATH="$work/prefix/bin:$PATH" bash -euo pipefail "$example") \
    >"$example.got" 2>"$example.err" </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo "README example ended with status $status:" >&2
    cat "$example" "$example.err" >&2
    failed=1
  elif [ -e "${example%.sh}.out" ] && ! diff -u "${example%.sh}.out" <(tr -d '\r' <"$example.got") >&2; then
    echo "README example printed other than the README shows:" >&2
    cat "$example" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "${#examples[@]} README examples ran as written"
