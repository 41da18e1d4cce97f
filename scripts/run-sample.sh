#!/usr/bin/env bash
# Sets up, builds Tallyscope and checks the bundled sample institution's
# planted-fault workbooks headlessly, printing every finding and the result.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tallyscope sample

exec build/bin/tallyscope check --home build/sample-home --transcript - --folder build/samples/faults/QTRV002001.xlsx
