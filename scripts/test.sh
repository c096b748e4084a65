#!/usr/bin/env bash
# Installs what is needed, builds from scratch (with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test and
# the safety mutations (scripts/mutate.sh); then
# builds the fuzz targets with clang and runs each for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== test build"
rm -rf build-test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZEBSCAN_SANITIZE=ON -DZEBSCAN_WERROR=ON
cmake --build build-test

echo "== release build"
rm -rf build-release
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBSCAN_WERROR=ON \
  -DZEBSCAN_TESTS=OFF
cmake --build build-release

echo "== tests"
# Tests set up every engine they use; a clamd of this machine's own
# (clamav-daemon started with a downloaded database) is never asked.
export ZEBSCAN_CLAMD_CONF=/dev/null
ctest --test-dir build-test --output-on-failure -j "$(nproc)"

echo "== safety mutations"
# Each safety rule of docs/safety.md broken in turn, its tests rebuilt
# incrementally in build-test and run: about a minute in all.
scripts/mutate.sh build-test

echo "== fuzz build"
# clang-16: Debian's default clang, 14, cannot build the tree (std::source_location).
rm -rf build-fuzz
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZEBSCAN_FUZZ=ON -DZEBSCAN_TESTS=OFF -DZEBSCAN_SANITIZE=ON -DZEBSCAN_WERROR=ON
cmake --build build-fuzz

echo "== fuzzing"
# 18 s for each of the nine targets on a scratch copy of its seeds, under
# three minutes in all.
scripts/fuzz.sh build-fuzz 18
