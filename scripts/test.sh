#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the desktop
# program and its window tests under the offscreen platform), then the whole
# suite again, the windows included, under the address, leak and
# undefined-behaviour sanitizers, and last the Debian package
# (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The peers were installed above: a test that finds one missing fails.
export TALLYSCOPE_REQUIRE_PEERS=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYSCOPE_TESTS=ON -DTALLYSCOPE_BENCH=ON -DTALLYSCOPE_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLYSCOPE_SANITIZE=ON -DTALLYSCOPE_GUI=ON \
  -DTALLYSCOPE_TESTS=ON -DTALLYSCOPE_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# A third build, with only what running needs (the test packages hidden from
# it), made into the Debian package and checked installed.
scripts/package-test.sh build-package
