#!/usr/bin/env bash
# Zonedex's speed, memory and terminal figures side by side with the tools a
# user would reach for instead, in one run:
#
#   bash bench/run.sh
#
# Builds the optimised (release preset) binary with the benchmarks into
# build/bench, installs hyperfine and GNU time with apt-get when missing (as
# root), generates the data files into /tmp (kept for the next run), warms
# the page cache and prints a Markdown table of medians.
#
# BENCH_ROUNDS (default 5) rounds of BENCH_RUNS (default 10) hyperfine runs
# of each command.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/bench
data=${ZONEDEX_BENCH_DATA:-/tmp/zonedex-bench}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-10}

# -- Tools -------------------------------------------------------------------
bash "$here/tools/setup.sh" test
extra=()
command -v hyperfine >/dev/null || extra+=(hyperfine)
[ -x /usr/bin/time ] || extra+=(time)
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed" ||
  extra+=(libbenchmark-dev)
if [ ${#extra[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The benchmarks need: ${extra[*]} (sudo apt-get install ${extra[*]})" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q </dev/null >/dev/null
  apt-get install -y -q --no-install-recommends "${extra[@]}" </dev/null >/dev/null
fi

# -- Build -------------------------------------------------------------------
(cd "$here" && cmake --preset release -B "$build" -DZONEDEX_BENCH=ON >/dev/null)
cmake --build "$build" --target zonedex read_records read_records_bench first_byte terminal_bench \
  >/dev/null
zonedex=$build/zonedex

# -- Data --------------------------------------------------------------------
# Regenerated when missing or older than the generator.
generate() {
  local directory=$1
  shift
  if [ ! -f "$directory/AC.DAT" ] || [ "$here/bench/make_synthetic_data.py" -nt "$directory/AC.DAT" ]; then
    python3 "$here/bench/make_synthetic_data.py" "$@" "$directory/AC.DAT" >/dev/null
  fi
}
generate "$data/1m" --records 1000000
generate "$data/10m" --bytes 10000000
generate "$data/1g" --bytes 1000000000
printf 'lmanhattan\rn' >"$data/location.keys"
printf 'a212\rn' >"$data/area.keys"

# Both searches must find what grep and awk find, or the times mean nothing.
export LC_ALL=C
cd "$data/1m"
found=$("$zonedex" <"$data/location.keys" | grep -c "Location Found:" || true)
greps=$(grep -c -i -F manhattan AC.DAT)
codes=$("$zonedex" <"$data/area.keys" | grep -c "AC Found:" || true)
awks=$(awk -F, '$1 == 212' AC.DAT | wc -l)
if [ "$found" != "$greps" ] || [ "$codes" != "$awks" ]; then
  echo "run.sh: Zonedex found $found and $codes records, grep and awk $greps and $awks" >&2
  exit 1
fi

# -- Times -------------------------------------------------------------------
# Several rounds of every command in turn, so that a burst of load on a
# shared machine falls on all of them alike; medians over all the runs.
# Output goes to files: GNU grep stops at its first match when its output
# is /dev/null, and would not count.
out=$data/out
mkdir -p "$out"
for _ in 1 2 3; do cat AC.DAT >/dev/null; done
rm -f "$data"/times-*.json
for round in $(seq "$rounds"); do
  hyperfine --style none --warmup 2 --runs "$runs" --export-json "$data/times-$round.json" \
    -n location "$zonedex < $data/location.keys > $out/location.txt" \
    -n grep "grep -c -i -F manhattan AC.DAT > $out/grep.txt" \
    -n area "$zonedex < $data/area.keys > $out/area.txt" \
    -n awk "awk -F, '\$1 == 212' AC.DAT > $out/awk.txt" \
    -n reader "$build/bench/read_records . > $out/reader.txt" \
    -n cat "cat AC.DAT > /dev/null" >/dev/null 2>>"$data/hyperfine.log"
done

# -- Memory ------------------------------------------------------------------
peak() {
  cd "$1"
  /usr/bin/time -v "$zonedex" <"$data/location.keys" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
cat "$data/10m/AC.DAT" >/dev/null
rss10m=$(peak "$data/10m")
rss1g=$(peak "$data/1g")

# -- Start-up and terminal -----------------------------------------------------
startup=$("$build/bench/first_byte" "$zonedex" 200)
# The same for a program that only writes one line: the cost of starting any
# process here.
echoStartup=$("$build/bench/first_byte" /bin/echo 200 | sed 's/^/echo_/')
terminal=$("$build/bench/terminal_bench" "$zonedex")

# -- Table -------------------------------------------------------------------
python3 - "$data" "$(stat -c %s "$data/1m/AC.DAT")" "$rss10m" "$rss1g" \
  "$(stat -c %s "$data/10m/AC.DAT")" "$(stat -c %s "$data/1g/AC.DAT")" "$found" "$codes" \
  "$startup" "$terminal" "$echoStartup" <<'EOF'
import glob
import json
import statistics
import sys

data, size, rss10m, rss1g, size10m, size1g, found, codes, startup, terminal, echo = sys.argv[1:]
samples = {}
for name in glob.glob(data + "/times-*.json"):
    for result in json.load(open(name))["results"]:
        samples.setdefault(result["command"], []).extend(result["times"])
median = {command: statistics.median(times) * 1000 for command, times in samples.items()}
figures = dict(line.split("\t") for line in "\n".join([startup, terminal, echo]).splitlines() if line)
figures = {k: float(v) for k, v in figures.items()}
mb = int(size) / 1e6
rss10m, rss1g = int(rss10m), int(rss1g)


def met(ok):
    return "yes" if ok else "**no**"


rows = [
    ("Location search, 1M records (%.0f MB), %s found" % (mb, found),
     "%.1f ms" % median["location"], "grep -c -i -F: %.1f ms" % median["grep"],
     "%.2f x grep's time" % (median["location"] / median["grep"]), "<= 1.5 x",
     met(median["location"] <= 1.5 * median["grep"])),
    ("Area-code search, same file, %s found" % codes,
     "%.1f ms" % median["area"], "awk -F, '$1 == 212': %.1f ms" % median["awk"],
     "%.2f x faster than awk" % (median["awk"] / median["area"]), ">= 3 x faster",
     met(median["awk"] >= 3 * median["area"])),
    ("Reading throughput (area-code search)",
     "%.0f MB/s" % (mb / median["area"] * 1000), "cat > /dev/null: %.0f MB/s" % (mb / median["cat"] * 1000),
     "%.2f of cat's" % (median["cat"] / median["area"]), "", ""),
    ("Reading throughput (record reader alone)",
     "%.0f MB/s" % (mb / median["reader"] * 1000), "cat > /dev/null: %.0f MB/s" % (mb / median["cat"] * 1000),
     "%.2f of cat's" % (median["cat"] / median["reader"]), "", ""),
    ("Peak memory, location search, %.0f MB / %.0f MB file" % (int(size10m) / 1e6, int(size1g) / 1e6),
     "%d KB / %d KB" % (rss10m, rss1g), "", "%+d KB" % (rss1g - rss10m),
     "same, < 4096 KB", met(max(rss10m, rss1g) < 4096 and abs(rss1g - rss10m) < 256)),
    ("Start-up to the first byte (stream mode, empty input)",
     "%.2f ms" % figures["first_byte_median_ms"], "/bin/echo: %.2f ms" % figures["echo_first_byte_median_ms"],
     "%.2f x echo's; whole run %.2f ms" % (figures["first_byte_median_ms"] / figures["echo_first_byte_median_ms"],
                                           figures["whole_run_median_ms"]), "", ""),
    ("CPU waiting at the menu, 5 s (terminal)",
     "%.2f %%" % figures["menu_idle_cpu_percent"], "", "", "< 1 % of a core",
     met(figures["menu_idle_cpu_percent"] < 1)),
    ("CPU waiting in the line editor, 5 s (terminal)",
     "%.2f %%" % figures["editor_idle_cpu_percent"], "", "", "< 1 % of a core",
     met(figures["editor_idle_cpu_percent"] < 1)),
    ("Key to echo on the terminal (180 keys)",
     "%.2f ms" % figures["echo_latency_median_ms"], "", "90 %%: %.2f ms" % figures["echo_latency_p90_ms"],
     "median < 2 ms", met(figures["echo_latency_median_ms"] < 2)),
    ("Bytes sent per typed character", "%.0f" % figures["bytes_per_typed_character"], "", "", "", ""),
    ("Bytes sent per scrolled row (41-character prompt)", "%.0f" % figures["bytes_per_scrolled_row"],
     "", "", "", ""),
    ("Bytes to draw the title screen", "%.0f" % figures["bytes_title_screen"], "", "", "", ""),
]
print("| Measure | Zonedex | Baseline | Ratio | Target | Met |")
print("|---|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
EOF
