#!/bin/bash
# Scaling series of the whole check: the synthetic institution with its rows,
# its rules (areas per sheet) and its kept tables (workbooks) doubled in turn;
# prints the CPU seconds (user + system) of `tallyscope check --folder` and the
# ratio of each step to the one before (near 2 when the cost stays linear).
#
#   bench/scaling.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[[ $build = /* ]] || build=$root/$build
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

# cpu_of NAME ARGS...: the check's CPU seconds on an institution made with ARGS.
cpu_of() {
  local dir=$work/$1
  shift
  "$build/bin/bench_make_institution" --out "$dir" "$@" >/dev/null
  "$build/bin/tallyscope" init "$dir/home" --rules "$dir/rules.sql" >/dev/null
  local first
  first=$(ls "$dir/workbooks"/*.xlsx | head -1)
  /usr/bin/time -f "%U %S" -o "$dir/time" "$build/bin/tallyscope" check --home "$dir/home" --folder "$first" >/dev/null
  awk '{printf "%.3f", $1 + $2}' "$dir/time"
}

series() {
  local label=$1 option=$2
  shift 2
  local previous=""
  for v in "$@"; do
    local args=()
    case $option in
      rows) args=(--rows "$v" "$v" --tables 4 --across 2) ;;
      areas) args=(--areas "$v" --tables 4) ;;
      tables) args=(--tables "$v") ;;
    esac
    local cpu
    cpu=$(cpu_of "$option-$v" "${args[@]}")
    if [[ -n $previous ]]; then
      echo "$label=$v cpu_s=$cpu ratio=$(awk -v a="$cpu" -v b="$previous" 'BEGIN{printf "%.2f", a / b}')"
    else
      echo "$label=$v cpu_s=$cpu"
    fi
    previous=$cpu
  done
}

series rows rows 20 40 80 160
series areas_per_sheet areas 1 2 4 8
series workbooks tables 2 4 8 16
