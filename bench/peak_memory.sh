#!/bin/sh
# Peak memory of the record reader on a 10 MB and a 1 GB AC.DAT: the maximum
# resident set size should be the same for both.
#
#   bench/peak_memory.sh build/release
#
# (configure that build with -DZONEDEX_BENCH=ON; the files are generated
# into /tmp on first use and kept.)
set -eu
build=${1:?usage: peak_memory.sh BUILD-DIRECTORY}
here=$(cd "$(dirname "$0")" && pwd)
reader="$build/bench/read_records"
[ -x "$reader" ] || { echo "no $reader: build the read_records target" >&2; exit 1; }

for size in 10000000:10m 1000000000:1g; do
  bytes=${size%%:*}
  directory=/tmp/zonedex-bench-${size##*:}
  [ -f "$directory/AC.DAT" ] || python3 "$here/make_synthetic_data.py" --bytes "$bytes" "$directory/AC.DAT"
  echo "== $(du -h "$directory/AC.DAT" | cut -f1) $directory/AC.DAT"
  /usr/bin/time -v "$reader" "$directory" 2>&1 |
    grep -E 'records|Maximum resident set size|Elapsed \(wall clock\)'
done
