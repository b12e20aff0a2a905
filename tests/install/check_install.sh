#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands where:
# the binary in bin/, the manual page in share/man/man1/ naming the prefix's
# data folder, the data file, byte for byte, in share/zonedex/. Then the
# installed program's data file: the current directory's AC.DAT where it
# has one, else the one installed beside it.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
cmake --install "$build" --prefix "$prefix" >/dev/null
zonedex=$prefix/bin/zonedex
test -x "$zonedex"
test -s "$prefix/share/man/man1/zonedex.1"
cmp "$source/data/AC.DAT" "$prefix/share/zonedex/AC.DAT"
grep -qF "$prefix/share/zonedex/AC.DAT" "$prefix/share/man/man1/zonedex.1" ||
  fail "the installed manual page does not name $prefix/share/zonedex/AC.DAT"
if grep -n '/usr/local\|@[A-Z_]*@' "$prefix/share/man/man1/zonedex.1"; then
  fail "the installed manual page names another prefix, or holds a placeholder"
fi

# In the folder of the installed data file.
cd "$prefix/share/zonedex"
output=$(printf 'a416\rn' | "$zonedex")
case "$output" in
  *"AC Found:"*Toronto*) ;;
  *) fail "the installed program did not find 416: $output" ;;
esac

# In a folder without an AC.DAT: the installed one, for the screen, the
# look-ups and the version.
elsewhere=$prefix/elsewhere
mkdir "$elsewhere"
cd "$elsewhere"
output=$(printf 'a416\rn' | "$zonedex")
case "$output" in
  *"AC Found:"*Toronto*) ;;
  *) fail "the installed program did not fall back to its AC.DAT: $output" ;;
esac
output=$("$zonedex" 416) || fail "zonedex 416 ended with status $?"
case "$output" in
  "416 "*Toronto*) ;;
  *) fail "zonedex 416 printed: $output" ;;
esac
version=$("$zonedex" --version)
case "$version" in
  *"Data file: $prefix/share/zonedex/AC.DAT, "*" records"*) ;;
  *) fail "zonedex --version does not name the installed data file: $version" ;;
esac
# Through a symbolic link on the PATH, as a packager may install it.
ln -s "$zonedex" "$elsewhere/linked"
output=$("$elsewhere/linked" 416) || fail "the linked zonedex 416 ended with status $?"

# A folder with an AC.DAT of its own: that one, never the installed one.
printf '416,Local Place\r\n' >AC.DAT
output=$("$zonedex" 416) || fail "zonedex 416 with a local AC.DAT ended with status $?"
[ "$output" = "416 Local Place" ] || fail "zonedex 416 with a local AC.DAT printed: $output"
# One it cannot read (a folder): the error, not the installed file.
rm AC.DAT
mkdir AC.DAT
status=0
output=$("$zonedex" 416 2>&1) || status=$?
[ "$status" -eq 2 ] && [ "$output" = "zonedex: AC.DAT: Path/File access error" ] ||
  fail "zonedex 416 with a folder AC.DAT: status $status, $output"
echo "installed files are in place"
