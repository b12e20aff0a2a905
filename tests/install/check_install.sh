#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where:
# the binary in bin/, the manual page in share/man/man1/, the data file,
# byte for byte, in share/zonedex/.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zonedex"
test -s "$prefix/share/man/man1/zonedex.1"
cmp "$source/data/AC.DAT" "$prefix/share/zonedex/AC.DAT"
# The installed program finds the installed data file from its folder.
cd "$prefix/share/zonedex"
output=$(printf 'a416\rn' | "$prefix/bin/zonedex")
case "$output" in
  *"AC Found:"*Toronto*) ;;
  *) echo "the installed program did not find 416: $output" >&2; exit 1 ;;
esac
echo "installed files are in place"
