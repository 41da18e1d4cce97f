#!/usr/bin/env bash
# Sets up, builds Tallyscope and checks the bundled sample institution's
# planted-fault workbooks headlessly, printing every finding and the result.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# Only what building and running need: the tests and benchmarks, and their
# packages, stay out of this build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYSCOPE_TESTS=OFF -DTALLYSCOPE_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tallyscope sample

# A check writes its results and kept values into its home: check on a copy,
# so the sample home stays as the build laid it out.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp -r build/sample-home/. "$home"
build/bin/tallyscope check --home "$home" --transcript - --report build/sample-report.html \
  --folder build/samples/faults/QTRV001001.xlsx
