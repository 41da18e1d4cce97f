#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/CMakeLists.txt) with clang, libFuzzer and the
# address and undefined-behaviour sanitizers, and runs each for a set time on
# its seed corpus: fuzz/corpus/<target> (workbooks written by libxlsxwriter
# and LibreOffice, their parts, number formats, comma lists, tip files, RTF
# documents, rule texts) together with the repository's own files of that
# kind (rule texts, tip files, the home documents).
#
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS   time per target (default 60)
#   TARGET    xlsx_fuzz xlsx_parts_fuzz number_format_fuzz kanma_fuzz
#             rules_fuzz tips_fuzz rtf_fuzz xls_fuzz (default: every target built)
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_JOBS (build jobs, default 2).
#
# For each target the script prints how long it ran clean and how many inputs
# it tried, or the crash it found: the input is kept under
# FUZZ_BUILD/artifacts/<target>/ and the log under FUZZ_BUILD/logs/. A crash
# is reproduced with: FUZZ_BUILD/<target> FUZZ_BUILD/artifacts/<target>/crash-...
# Exit status: 0 when every target ran clean, 1 when one crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-2}

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_targets

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in xlsx_fuzz xlsx_parts_fuzz number_format_fuzz kanma_fuzz rules_fuzz tips_fuzz rtf_fuzz xls_fuzz; do
    [ -x "$build/$t" ] && targets+=("$t")
  done
fi

# The repository's own files that seed a target, besides fuzz/corpus/<target>.
extra_seeds() {
  case "$1" in
    rules_fuzz) ls rules/*.sql tests/data/driver/*.sql tests/data/robust/*.sql tests/data/rulecheck/*.sql 2>/dev/null ;;
    tips_fuzz) ls data/home/*.TXT 2>/dev/null ;;
    rtf_fuzz) ls data/home/*.rtf 2>/dev/null ;;
    xls_fuzz) find tests/data -name '*.xls' 2>/dev/null ;;
    xlsx_fuzz) find tests/data -name '*.xlsx' 2>/dev/null ;;
  esac
}

# A dictionary of the input's tokens, when the target has one.
dict_args() {
  case "$1" in
    xlsx_parts_fuzz) echo "-dict=fuzz/dict/xlsx.dict" ;;
  esac
}

max_len() {
  case "$1" in
    xlsx_fuzz | xls_fuzz) echo 262144 ;;
    xlsx_parts_fuzz) echo 131072 ;;
    rules_fuzz) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in "${targets[@]}"; do
  seed_dir=fuzz/corpus/${t%_fuzz}
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  seeds="$build/seeds/$t"
  mkdir -p "$work" "$artifacts" "$build/logs" "$seeds"
  while IFS= read -r f; do cp "$f" "$seeds/"; done < <(extra_seeds "$t")
  dirs=("$work" "$seeds")
  [ -d "$seed_dir" ] && dirs+=("$seed_dir")
  log="$build/logs/$t.log"
  echo "== $t: $seconds s"
  start=$(date +%s)
  if "$build/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len="$(max_len "$t")" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 $(dict_args "$t") "${dirs[@]}" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    summary+=("$t: clean for $(($(date +%s) - start)) s, $runs inputs")
  else
    status=1
    crash=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/Test unit written to //')
    what=$(grep -m1 -E "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|deadly signal|uncaught" "$log" || true)
    summary+=("$t: CRASH after $(($(date +%s) - start)) s: $what; input $crash; log $log")
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $status
