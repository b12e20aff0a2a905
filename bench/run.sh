#!/usr/bin/env bash
# Zonedex's speed, memory and terminal figures side by side with the tools a
# user would reach for instead, in one run:
#
#   bash bench/run.sh
#   ZONEDEX_BINARY=/tmp/zonedex-old bash bench/run.sh   # another build of it
#
# Builds the optimised (release preset) binary with the benchmarks into
# build/bench, installs hyperfine, ripgrep and GNU time with apt-get when
# missing (as root), generates the data files into /tmp (kept for the next
# run), warms the page cache and prints Markdown tables of medians.
#
# The searches: location patterns of four frequencies (rare, common, one
# letter, none) and an area code, each next to grep writing the same
# matches to a file, grep -c, ripgrep and awk, and next to cat and a plain
# memchr loop as the limit, over 1,000,000 and 10,000,000 records. Every
# command runs in every round, the rounds one after the other, so that a
# burst of load on a shared machine falls on all of them alike; the figures
# are medians over all rounds. BENCH_ROUNDS (default 5; BENCH_ROUNDS_10M,
# default 3, for the larger file) rounds of at most BENCH_RUNS (default 10)
# hyperfine runs of each command, at least 2 (hyperfine stops a command's
# round after about 3 seconds).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/bench
data=${ZONEDEX_BENCH_DATA:-/tmp/zonedex-bench}
rounds=${BENCH_ROUNDS:-5}
rounds10m=${BENCH_ROUNDS_10M:-3}
runs=${BENCH_RUNS:-10}
# BENCH_SIZES="1m" leaves out the 10,000,000 records.
sizes=${BENCH_SIZES:-1m 10m}

# -- Tools -------------------------------------------------------------------
bash "$here/tools/setup.sh" test
extra=()
command -v hyperfine >/dev/null || extra+=(hyperfine)
command -v rg >/dev/null || extra+=(ripgrep)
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
  memchr_lines >/dev/null
zonedex=${ZONEDEX_BINARY:-$build/zonedex}

# -- Data --------------------------------------------------------------------
# Regenerated when missing or made by another generator or other arguments:
# a stamp beside each file holds the generator's checksum and the arguments
# (not its time, which a fresh checkout or worktree sets anew).
generate() {
  local directory=$1
  shift
  local stamp
  stamp="$(sha256sum <"$here/bench/make_synthetic_data.py" | cut -d' ' -f1) $*"
  if [ ! -f "$directory/AC.DAT" ] || [ "$(cat "$directory/AC.DAT.made-by" 2>/dev/null)" != "$stamp" ]; then
    python3 "$here/bench/make_synthetic_data.py" "$@" "$directory/AC.DAT" >/dev/null
    printf '%s\n' "$stamp" >"$directory/AC.DAT.made-by"
  fi
}
generate "$data/1m-records" --records 1000000
generate "$data/10m-records" --records 10000000
generate "$data/10mb" --bytes 10000000
generate "$data/1gb" --bytes 1000000000

# The location patterns, by how often they occur in the made-up towns (one
# record in 250, one in 7, nine in 10, none), and the area code, which one
# record in 1,000,000 has.
classes=(rare common letter none)
declare -A patterns=([rare]="elm park" [common]=new [letter]=a [none]=qqq)
for class in "${classes[@]}"; do
  printf 'l%s\rn' "${patterns[$class]}" >"$data/$class.keys"
done
printf 'a212\rn' >"$data/area.keys"
printf 'lyork\rn' >"$data/york.keys"

# -- Times -------------------------------------------------------------------
# Output goes to files: GNU grep stops at its first match when its output
# is /dev/null, and would not count.
export LC_ALL=C
out=$data/out
mkdir -p "$out"
rm -f "$data"/times-*.json "$data/times-found.txt.tmp"
for size in $sizes; do
  cd "$data/$size-records"
  for _ in 1 2; do cat AC.DAT >/dev/null; done
  # Every search must find what grep finds, or the times mean nothing.
  for class in "${classes[@]}"; do
    found=$("$zonedex" <"$data/$class.keys" | grep -c "Location Found:" || true)
    greps=$(grep -c -i -F "${patterns[$class]}" AC.DAT || true)
    if [ "$found" != "$greps" ]; then
      echo "run.sh: Zonedex found $found records for ${patterns[$class]}, grep $greps" >&2
      exit 1
    fi
    echo "$size	$class	$found" >>"$data/times-found.txt.tmp"
  done
  codes=$("$zonedex" <"$data/area.keys" | grep -c "AC Found:" || true)
  greps=$(grep -c '^212,' AC.DAT || true)
  if [ "$codes" != "$greps" ]; then
    echo "run.sh: Zonedex found $codes records for 212, grep $greps" >&2
    exit 1
  fi
  echo "$size	area	$codes" >>"$data/times-found.txt.tmp"
  commands=()
  for class in "${classes[@]}"; do
    pattern=${patterns[$class]}
    commands+=(-n "zonedex $class" "$zonedex < $data/$class.keys > $out/zonedex.txt"
      -n "grep $class" "grep -i -F '$pattern' AC.DAT > $out/grep.txt"
      -n "grep-c $class" "grep -c -i -F '$pattern' AC.DAT > $out/grep-c.txt"
      -n "rg $class" "rg -i -F '$pattern' AC.DAT > $out/rg.txt"
      -n "awk $class" "awk 'index(tolower(\$0), \"$pattern\")' AC.DAT > $out/awk.txt")
  done
  commands+=(-n "zonedex area" "$zonedex < $data/area.keys > $out/zonedex.txt"
    -n "grep area" "grep '^212,' AC.DAT > $out/grep.txt"
    -n "grep-c area" "grep -c '^212,' AC.DAT > $out/grep-c.txt"
    -n "rg area" "rg '^212,' AC.DAT > $out/rg.txt"
    -n "awk area" "awk -F, '\$1 == 212' AC.DAT > $out/awk.txt"
    -n "cat" "cat AC.DAT > /dev/null"
    -n "memchr" "$build/bench/memchr_lines AC.DAT > $out/memchr.txt")
  count=$rounds
  [ "$size" = 10m ] && count=$rounds10m
  for round in $(seq "$count"); do
    # -i: grep ends with status 1 when it finds nothing.
    hyperfine --style none -i --warmup 1 --min-runs 2 --max-runs "$runs" \
      --export-json "$data/times-$size-$round.json" "${commands[@]}" >/dev/null \
      2>>"$data/hyperfine.log"
  done
done
mv "$data/times-found.txt.tmp" "$data/found.txt"

# -- Memory ------------------------------------------------------------------
peak() {
  cd "$1"
  /usr/bin/time -v "$zonedex" <"$data/common.keys" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
cat "$data/10mb/AC.DAT" >/dev/null
rss10m=$(peak "$data/10mb")
rss1g=$(peak "$data/1gb")

# -- Start-up and terminal -----------------------------------------------------
startup=$("$build/bench/first_byte" "$zonedex" 200)
# The same for a program that only writes one line: the cost of starting any
# process here.
echoStartup=$("$build/bench/first_byte" /bin/echo 200 | sed 's/^/echo_/')
# A whole run over the shipped file, next to grep over it, in turns.
cd "$here/data"
shipped=""
for _ in 1 2 3; do
  shipped+=$("$build/bench/first_byte" "$zonedex" 100 "$data/york.keys" | sed 's/^/shipped_/')$'\n'
  shipped+=$("$build/bench/first_byte" "$(command -v grep)" 100 /dev/null -i york AC.DAT |
    sed 's/^/grep_shipped_/')$'\n'
done
terminal=$("$build/bench/terminal_bench" "$zonedex")

# -- Tables ------------------------------------------------------------------
python3 - "$data" "$rss10m" "$rss1g" "$(stat -c %s "$data/10mb/AC.DAT")" \
  "$(stat -c %s "$data/1gb/AC.DAT")" "$startup" "$terminal" "$echoStartup" "$shipped" \
  "$(stat -c %s "$data/1m-records/AC.DAT")" "$(stat -c %s "$data/10m-records/AC.DAT")" "$sizes" <<'EOF'
import glob
import json
import statistics
import sys

(data, rss10m, rss1g, size10m, size1g, startup, terminal, echo, shipped, size1m,
 size10mr, sizes) = sys.argv[1:]
found = {}
for line in open(data + "/found.txt"):
    size, name, count = line.split()
    found[(size, name)] = int(count)


def medians(size):
    samples = {}
    for name in glob.glob("%s/times-%s-*.json" % (data, size)):
        for result in json.load(open(name))["results"]:
            samples.setdefault(result["command"], []).extend(result["times"])
    return {command: statistics.median(times) * 1000 for command, times in samples.items()}


def ms(value):
    return "%.0f ms" % value if value >= 100 else "%.1f ms" % value


def met(ok):
    return "yes" if ok else "**no**"


labels = {"rare": "rare", "common": "common", "letter": "one letter", "none": "no match"}
patterns = {"rare": "elm park", "common": "new", "letter": "a", "none": "qqq"}
print("| Records | Search (matches) | Zonedex | grep > file | x grep | grep -c | x grep -c "
      "| rg > file | awk > file | Goal | Met |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for size, records, bytes_ in (("1m", "1,000,000", size1m), ("10m", "10,000,000", size10mr)):
    if size not in sizes.split():
        continue
    median = medians(size)
    for name in ("rare", "common", "letter", "none", "area"):
        zonedex = median["zonedex " + name]
        grep = median["grep " + name]
        count = median["grep-c " + name]
        # Counting is the rival where few lines are written.
        against_count = name in ("rare", "none", "area")
        rival = count if against_count else grep
        if name == "area":
            label = "area code 212 (%d)" % found[(size, name)]
        else:
            label = "%s `%s` (%d)" % (labels[name], patterns[name], found[(size, name)])
        print("| %s (%.0f MB) | %s | %s | %s | %.2f | %s | %.2f | %s | %s | <= 1.0 x %s | %s |" % (
            records, int(bytes_) / 1e6, label, ms(zonedex), ms(grep), zonedex / grep, ms(count),
            zonedex / count, ms(median["rg " + name]), ms(median["awk " + name]),
            "grep -c" if against_count else "grep", met(zonedex <= rival)))
    print("| %s | limit: cat > /dev/null; memchr loop | %s; %s | | | | | | | | |" % (
        records, ms(median["cat"]), ms(median["memchr"])))
print()

figures = dict(line.split("\t") for line in "\n".join([startup, terminal, echo]).splitlines() if line)
figures = {k: float(v) for k, v in figures.items()}
shipped_runs = {}
for line in shipped.splitlines():
    if line:
        key, value = line.split("\t")
        shipped_runs.setdefault(key, []).append(float(value))
zonedex_shipped = statistics.median(shipped_runs["shipped_whole_run_median_ms"])
grep_shipped = statistics.median(shipped_runs["grep_shipped_whole_run_median_ms"])
rss10m, rss1g = int(rss10m), int(rss1g)
rows = [
    ("Start-up to exit, location search for york over the shipped file (pipe)",
     "%.2f ms" % zonedex_shipped, "grep -i york AC.DAT: %.2f ms" % grep_shipped,
     "%.2f x grep's time" % (zonedex_shipped / grep_shipped), "<= 1.2 x",
     met(zonedex_shipped <= 1.2 * grep_shipped)),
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
