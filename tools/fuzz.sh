#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, address and
# undefined-behaviour sanitizers) and runs each of them for a while on its
# seed corpus, then prints how many inputs each one ran.
#
#   bash tools/fuzz.sh [SECONDS-PER-TARGET]     (default 20)
#
# New inputs that add coverage go to fuzz/corpus-run/TARGET (not committed);
# an input that breaks a property is kept there as crash-* and the script
# fails. To add such an input to the seeds once it is fixed, copy it into
# fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
targets=(number_syntax_fuzzer file_items_fuzzer line_items_fuzzer screen_model_fuzzer
         key_decoder_fuzzer line_editor_fuzzer upper_text_search_fuzzer terminfo_entry_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target "${targets[@]}"

failed=0
summary=()
for target in "${targets[@]}"; do
  run=fuzz/corpus-run/$target
  mkdir -p "$run"
  log=$run.log
  echo "== $target, ${seconds} s"
  # Per input: 10 s before it counts as a hang, 2 GB of memory at most.
  if build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$run/" "$run" "fuzz/corpus/$target" >"$log" 2>&1; then
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    summary+=("$target: ${inputs:-?} inputs, no property broken")
  else
    failed=1
    grep -E 'broken property|ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 20 >&2 || true
    summary+=("$target: FAILED (log in $log)")
  fi
done
printf '%s\n' "${summary[@]}"
exit "$failed"
