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
# run), warms the page cache and prints Markdown tables.
#
# The searches: location patterns of six classes (rare, common, one letter,
# none, a blank in mixed case, 30 letters) and an area code, each next to
# grep and ripgrep writing the same matches to a file and only counting
# them, and next to cat and a plain memchr loop as the limit, over 100,000,
# 1,000,000 and 10,000,000 records, on all processors and on one (taskset).
# Every command of a size runs in one hyperfine call, one after the other,
# and the whole set of calls is made BENCH_PASSES times (default 3), minutes
# apart: each ratio is taken within one pass, and the worst of the passes is
# reported. A pass makes 20, 10 and 5 runs of each command over the three
# sizes (BENCH_RUNS_100K, BENCH_RUNS_1M, BENCH_RUNS_10M) after one to warm
# up. BENCH_CPU (default the last one) is the processor of the
# one-processor runs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/bench
data=${ZONEDEX_BENCH_DATA:-/tmp/zonedex-bench}
passes=${BENCH_PASSES:-3}
# Runs of each command in a pass: more where a run is short.
declare -A runs=([100k]=${BENCH_RUNS_100K:-20} [1m]=${BENCH_RUNS_1M:-10} [10m]=${BENCH_RUNS_10M:-5})
cpu=${BENCH_CPU:-$(($(nproc --all) - 1))}
# BENCH_SIZES="100k 1m" leaves out the 10,000,000 records.
sizes=${BENCH_SIZES:-100k 1m 10m}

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
generate "$data/100k-records" --records 100000
generate "$data/1m-records" --records 1000000
generate "$data/10m-records" --records 10000000
generate "$data/10mb" --bytes 10000000
generate "$data/1gb" --bytes 1000000000

# The location patterns: by how often they occur in the made-up towns (one
# record in 250, one in 7, nine in 10, none), one with a blank in it typed
# in mixed case, and a long one of 30 letters; and the area code, which one
# record in 200,000 has.
classes=(rare common letter none mixed long)
declare -A patterns=([rare]="elm park" [common]=new [letter]=a [none]=qqq [mixed]="gLEN hARbor"
  [long]="massachusetts: silver junction")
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
# Every search must find what grep and rg count, or the times mean nothing.
for size in $sizes; do
  cd "$data/$size-records"
  for _ in 1 2; do cat AC.DAT >/dev/null; done
  for class in "${classes[@]}" area; do
    if [ "$class" = area ]; then
      found=$("$zonedex" <"$data/area.keys" | grep -c "AC Found:" || true)
      greps=$(grep -c '^212,' AC.DAT || true)
      rgs=$(rg -c '^212,' AC.DAT || echo 0)
    else
      found=$("$zonedex" <"$data/$class.keys" | grep -c "Location Found:" || true)
      greps=$(grep -c -i -F "${patterns[$class]}" AC.DAT || true)
      rgs=$(rg -c -i -F "${patterns[$class]}" AC.DAT || echo 0)
    fi
    if [ "$found" != "$greps" ] || [ "$found" != "$rgs" ]; then
      echo "run.sh: Zonedex found $found records for $class, grep $greps, rg $rgs" >&2
      exit 1
    fi
    echo "$size	$class	$found" >>"$data/times-found.txt.tmp"
  done
done
mv "$data/times-found.txt.tmp" "$data/found.txt"

# Three passes over every size, each on all processors and then on one
# (hyperfine itself under taskset, so that every command it starts is held
# to that processor and pays nothing for it): the passes lie minutes
# apart, and each ratio is reported as the worst of them.
for pass in $(seq "$passes"); do
  for size in $sizes; do
    cd "$data/$size-records"
    commands=()
    for class in "${classes[@]}"; do
      pattern=${patterns[$class]}
      commands+=(-n "zonedex $class" "$zonedex < $data/$class.keys > $out/zonedex.txt"
        -n "grep $class" "grep -i -F '$pattern' AC.DAT > $out/grep.txt"
        -n "grep-c $class" "grep -c -i -F '$pattern' AC.DAT > $out/grep-c.txt"
        -n "rg $class" "rg -i -F '$pattern' AC.DAT > $out/rg.txt"
        -n "rg-c $class" "rg -c -i -F '$pattern' AC.DAT > $out/rg-c.txt")
    done
    commands+=(-n "zonedex area" "$zonedex < $data/area.keys > $out/zonedex.txt"
      -n "grep area" "grep '^212,' AC.DAT > $out/grep.txt"
      -n "grep-c area" "grep -c '^212,' AC.DAT > $out/grep-c.txt"
      -n "rg area" "rg '^212,' AC.DAT > $out/rg.txt"
      -n "rg-c area" "rg -c '^212,' AC.DAT > $out/rg-c.txt"
      -n "cat" "cat AC.DAT > /dev/null"
      -n "memchr" "$build/bench/memchr_lines AC.DAT > $out/memchr.txt")
    for cpus in all one; do
      pin=()
      [ "$cpus" = one ] && pin=(taskset -c "$cpu")
      # -i: grep ends with status 1 when it finds nothing.
      "${pin[@]}" hyperfine --style none -i --warmup 1 --runs "${runs[$size]}" \
        --export-json "$data/times-$size-$cpus-$pass.json" "${commands[@]}" >/dev/null \
        2>>"$data/hyperfine.log"
    done
  done
done

# -- Memory ------------------------------------------------------------------
# The largest resident set, the file's pages mapped for the search included
# (those of a few chunks of 4 MiB: the pages behind the search are let go
# of): on one processor, and on all, where the longer file's windows are
# judged ahead on threads of their own.
peak() {
  cd "$1"
  "${@:3}" /usr/bin/time -v "$zonedex" <"$data/$2.keys" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
cat "$data/10mb/AC.DAT" >/dev/null
rss10m=$(peak "$data/10mb" common taskset -c "$cpu")
rss1g=$(peak "$data/1gb" common taskset -c "$cpu")
rss10mAll=$(peak "$data/10mb" common)
rss1gAll=$(peak "$data/1gb" common)
# The same without the file's mapped pages: the program's own memory.
peakAnonymous() {
  cd "$1"
  "${@:3}" python3 "$here/bench/peak_anonymous.py" "$zonedex" <"$data/$2.keys"
}
anon10m=$(peakAnonymous "$data/10mb" common taskset -c "$cpu")
anon1g=$(peakAnonymous "$data/1gb" common taskset -c "$cpu")
rssRecords=""
if [[ " $sizes " == *" 10m "* ]]; then
  rssRecords="$(peak "$data/10m-records" none) $(peak "$data/10m-records" none taskset -c "$cpu")"
fi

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
sizeOf() { stat -c %s "$data/$1/AC.DAT" 2>/dev/null || echo 0; }
python3 - "$data" "$rss10m" "$rss1g" "$(sizeOf 10mb)" "$(sizeOf 1gb)" "$startup" "$terminal" \
  "$echoStartup" "$shipped" "$sizes" "$passes" "$cpu" "$rssRecords" "$rss10mAll $rss1gAll" \
  "$(sizeOf 100k-records) $(sizeOf 1m-records) $(sizeOf 10m-records)" "$anon10m $anon1g" <<'EOF'
import json
import statistics
import sys

(data, rss10m, rss1g, size10m, size1g, startup, terminal, echo, shipped, sizes, passes, cpu,
 rss_records, rss_all, record_bytes, anonymous) = sys.argv[1:]
anon10m, anon1g = (int(value) for value in anonymous.split())
passes = int(passes)
found = {}
for line in open(data + "/found.txt"):
    size, name, count = line.split()
    found[(size, name)] = int(count)


def medians(size, cpus, which):
    """The median time of each command over the given passes, in ms."""
    times = {}
    for number in which:
        path = "%s/times-%s-%s-%d.json" % (data, size, cpus, number)
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(t * 1000 for t in result["times"])
    return {command: statistics.median(values) for command, values in times.items()}


def ms(value):
    if value >= 100:
        return "%.0f ms" % value
    return "%.1f ms" % value if value >= 10 else "%.2f ms" % value


def met(ok):
    return "yes" if ok else "**no**"


names = ("rare", "common", "letter", "none", "mixed", "long", "area")
labels = {"rare": "rare `elm park`", "common": "common `new`", "letter": "one letter `a`",
          "none": "no match `qqq`", "mixed": "blank, mixed case `gLEN hARbor`",
          "long": "30 letters `massachusetts: silver junction`", "area": "area code 212"}
# Where few records are found, the rivals only count them: writing nothing
# is the hardest case to beat.
counted = {"rare", "none", "mixed", "long", "area"}
print("Times: medians over all %d passes. x rival: Zonedex's median over the faster rival's "
      "(grep or rg, counting, or writing the same records to a file), in each pass; the worst "
      "pass. One processor: number %s, by taskset." % (passes, cpu))
print()
print("| Records | Processors | Search (matches) | Zonedex | grep > file | rg > file | grep -c "
      "| rg -c | x rival | x cat | Goal | Met |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
for size, records, bytes_ in zip(("100k", "1m", "10m"), ("100,000", "1,000,000", "10,000,000"),
                                 record_bytes.split()):
    if size not in sizes.split():
        continue
    for cpus in ("all", "one"):
        overall = medians(size, cpus, range(1, passes + 1))
        each = [medians(size, cpus, [number]) for number in range(1, passes + 1)]
        for name in names:
            forms = ("grep-c ", "rg-c ") if name in counted else ("grep ", "rg ")
            worst = max(m["zonedex " + name] / min(m[form + name] for form in forms) for m in each)
            goal = "<= 1.0 x %s" % ("grep -c, rg -c" if name in counted else "grep, rg")
            ok = worst <= 1.0
            to_cat = ""
            if name in ("none", "rare") and size != "100k":
                cat_worst = max(m["zonedex " + name] / m["cat"] for m in each)
                to_cat = "%.2f" % cat_worst
                goal += "; <= 1.0 x cat"
                ok = ok and cat_worst <= 1.0
            print("| %s (%.1f MB) | %s | %s (%d) | %s | %s | %s | %s | %s | %.2f | %s | %s | %s |" % (
                records, int(bytes_) / 1e6, cpus, labels[name], found[(size, name)],
                ms(overall["zonedex " + name]), ms(overall["grep " + name]),
                ms(overall["rg " + name]), ms(overall["grep-c " + name]),
                ms(overall["rg-c " + name]), worst, to_cat, goal, met(ok)))
        print("| %s | %s | limit: cat > /dev/null; memchr loop | %s; %s | | | | | | | | |" % (
            records, cpus, ms(overall["cat"]), ms(overall["memchr"])))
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
     "%.2f x grep's time" % (zonedex_shipped / grep_shipped), "<= 1.0 x",
     met(zonedex_shipped <= grep_shipped)),
    ("Peak memory without the file's mapped pages, location search, %.0f MB / %.0f MB file, "
     "one processor" % (int(size10m) / 1e6, int(size1g) / 1e6),
     "%d KB / %d KB" % (anon10m, anon1g), "", "%+d KB" % (anon1g - anon10m), "flat",
     met(abs(anon1g - anon10m) < 256)),
    ("Peak resident set, the file's mapped pages included (the kernel maps a large file's "
     "cache up to 2 MB at a time)", "%d KB / %d KB" % (rss10m, rss1g), "",
     "%+d KB" % (rss1g - rss10m), "", ""),
    ("The same on all processors (the longer file's windows judged ahead on threads)",
     "%s KB / %s KB" % tuple(rss_all.split()), "", "", "", ""),
]
if rss_records:
    all_rss, one_rss = (int(value) for value in rss_records.split())
    rows.append(("Peak resident set, no match, 10,000,000 records: all processors / one (mapped)",
                 "%d KB / %d KB" % (all_rss, one_rss), "", "", "", ""))
rows += [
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
