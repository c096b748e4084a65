#!/usr/bin/env bash
# Times whole runs of zebscan over N intact archives (Release build) with
# hyperfine, and prints the cost per archive.
#   scripts/bench_run.sh [BUILD_DIR] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-release}")
count=${2:-50}
. scripts/bench_support.sh
bench_build "$build"
drive=$(mktemp -d /tmp/zebscan-bench-XXXXXX)
trap 'rm -rf "$drive"' EXIT
bench_drive "$drive"
bench_small_archives "$drive/UP" "$count"
cd "$drive"
hyperfine --runs 5 --warmup 1 --export-json "$drive/run.json" \
  "ZEBSCAN_DRIVE_C=$drive ZEBSCAN_SETTLE_SECONDS=0 ZEBSCAN_SIGNATURES=$build/libexec/zebscan/signatures $build/bin/zebscan > /dev/null"
python3 -c "
import json,sys
r=json.load(open('$drive/run.json'))['results'][0]
print('mean %.3f s for $count archives: %.1f ms per archive' % (r['mean'], r['mean']*1000/$count))"
