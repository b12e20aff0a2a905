#!/usr/bin/env bash
# A location search over an AC.DAT of about 1 GiB, with the time it takes and the
# program's peak memory, which should be that of a small file: once over
# records, once over a sparse file (NUL bytes only, which make one empty
# area code and then error 62 at the end of the data).
#
#   bash tools/large_file_check.sh [BUILD-DIRECTORY]     (default build/release)
#
# The files are made in /tmp on first use and kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/zonedex" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target zonedex >/dev/null
  build=build/release
fi
program=$(cd "$build" && pwd)/zonedex

records=/tmp/zonedex-large-synthetic
sparse=/tmp/zonedex-large-sparse
mkdir -p "$records" "$sparse"
# Made-up records, the benchmark's data; none holds "nowhere".
[ -f "$records/AC.DAT" ] ||
  python3 bench/make_synthetic_data.py --bytes 1073741824 "$records/AC.DAT" >/dev/null
[ -f "$sparse/AC.DAT" ] || truncate -s 1G "$sparse/AC.DAT"

for folder in "$records" "$sparse"; do
  echo "== $(du -h --apparent-size "$folder/AC.DAT" | cut -f1) $folder/AC.DAT"
  status=0
  (cd "$folder" && printf 'lnowhere\rn' | /usr/bin/time -v "$program" 2>/tmp/zonedex-large-time >/tmp/zonedex-large-output) || status=$?
  echo "exit status $status; the output ends: $(tail -c 60 /tmp/zonedex-large-output | LC_ALL=C tr -c '[:print:]' ' ')"
  grep -E 'Maximum resident set size|Elapsed \(wall clock\)' /tmp/zonedex-large-time
done
