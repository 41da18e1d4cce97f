#!/bin/bash
# The web front end under load, on the loopback only: 20 clerks of 4
# institutions (5 each) sign in at once and each checks the sample's faulty
# folder through the HTTP interface, every window taking its default answer.
#
#   bench/web_load.sh [BUILD_DIR] [USERS] [INSTITUTIONS]
#
# BUILD_DIR (default: build) holds bin/tallyscope, the sample home and
# samples/make_samples. Each institution gets the sample's workbooks made
# under its own code; the expected outcome of each workbook is what
# `tallyscope check --folder` gives on the same folder with the same default
# answers. A clerk whose upload is refused because a colleague is checking
# the same workbooks tries again when that run ends, as a clerk would.
# Bounded: one run per clerk and 600 seconds in all; every request goes
# to 127.0.0.1. Prints the median and 95th-percentile response times (per
# route kind), runs per minute, and fails when a run ends with another
# outcome than expected or a results database fails its integrity check.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
users=${2:-20}
institutions=${3:-4}
[[ $build = /* ]] || build=$root/$build
for f in bin/tallyscope sample-home samples/make_samples; do
  [[ -e $build/$f ]] || { echo "web_load.sh: $build/$f is missing (build the targets tallyscope and sample)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tallyscope-webload.XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/sample-home" "$work/home"
codes=()
for ((i = 0; i < institutions; i++)); do
  code=$(printf '%04d' $((123 + 111 * i)))
  codes+=("$code")
  # The sample institution's workbooks under this code.
  sed "s/^code .*/code $((10#$code))/" "$root/samples/institution.txt" >"$work/institution-$code.txt"
  "$build/samples/make_samples" --institution "$work/institution-$code.txt" --faults "$root/samples/FAULTS.md" \
    --out "$work/books-$code" "$root"/samples/workbooks/*.txt >/dev/null
  # What the headless command makes of the folder, on a home of its own.
  cp -r "$build/sample-home" "$work/expect-home-$code"
  "$build/bin/tallyscope" check --home "$work/expect-home-$code" --institution "$code" --folder \
    "$work/books-$code/faults/$(ls "$work/books-$code/faults" | head -1)" >"$work/expect-$code.txt" || true
done
for ((u = 0; u < users; u++)); do
  code=${codes[$((u % institutions))]}
  echo "load-password-$u" | "$build/bin/tallyscope" users add --home "$work/home" --institution "$code" \
    --password-stdin "clerk$u" >/dev/null
done

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/bin/tallyscope" serve --home "$work/home" --listen "127.0.0.1:$port" 2>"$work/server.log" &
server_pid=$!

status=0
/usr/bin/python3 "$root/bench/web_load.py" --port "$port" --users "$users" --work "$work" \
  --codes "${codes[@]}" || status=$?

# Every institution's results database passes its integrity check.
password=VORNA3158
for code in "${codes[@]}"; do
  result=$(sqlcipher "$work/home/UWYI555134$code.mdb" "PRAGMA key='$password'; PRAGMA integrity_check;" 2>&1 | tail -1)
  if [[ $result != ok ]]; then
    echo "web_load: FAIL: the results database of $code: $result" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "web_load: every run ended as expected; every results database is sound"
exit $status
