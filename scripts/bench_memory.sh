#!/usr/bin/env bash
# A whole run's peak memory for two uploads of 3 GB, every byte examined:
# one ZIP of one deflated 3 GB entry of zeros, one of 30 stored entries of
# 100 MB (zeros and random bytes in turn). Prints each process's peak
# resident set (VmHWM, polled every 5 ms) and the run's wall time.
#   scripts/bench_memory.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-release}")
. scripts/bench_support.sh
bench_build "$build"
bench=$(mktemp -d /tmp/zebscan-memory-XXXXXX)
trap 'rm -rf "$bench"' EXIT

for case in one many; do bench_drive "$bench/$case"; done
python3 - "$bench" <<'PY'
import os, sys, zipfile
root = sys.argv[1]
with zipfile.ZipFile(os.path.join(root, "one/UP/ONEBIG.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("zeros.bin", "w", force_zip64=True) as f:
        block = bytes(64 << 20)
        for _ in range(48):
            f.write(block)
with zipfile.ZipFile(os.path.join(root, "many/UP/MANY.ZIP"), "w", zipfile.ZIP_STORED) as z:
    for i in range(30):
        with z.open("part%02d.bin" % i, "w", force_zip64=True) as f:
            f.write(os.urandom(100 << 20) if i % 2 else bytes(100 << 20))
PY

for case in one many; do
  echo "$case:"
  start=$(date +%s%N)
  (cd "$bench/$case" && env ZEBSCAN_DRIVE_C="$bench/$case" ZEBSCAN_SETTLE_SECONDS=0 \
    ZEBSCAN_CLAMD_CONF=/dev/null ZEBSCAN_SIGNATURES="$root/platform/scan/signatures/zebscan-test.ndb" \
    ZEBSCAN_SCAN_MAX_FILESIZE=0 ZEBSCAN_SCAN_MAX_SCANSIZE=0 ZEBSCAN_PKUNZIP_MAX_TOTAL=1T \
    python3 "$root/scripts/peak_memory.py" "$build/bin/zebscan" > /dev/null) || true
  ms=$((($(date +%s%N) - start) / 1000000))
  printf '  wall %d.%02d s\n' $((ms / 1000)) $((ms % 1000 / 10))
done
