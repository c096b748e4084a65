#!/usr/bin/env bash
# Times whole runs of zebscan over N intact archives (Release build) with
# hyperfine, and prints the cost per archive.
#   scripts/bench_run.sh [BUILD_DIR] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-release}")
count=${2:-50}
[ -x "$build/bin/zebscan" ] || {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBSCAN_TESTS=OFF >/dev/null
  cmake --build "$build"
}
drive=$(mktemp -d /tmp/zebscan-bench-XXXXXX)
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/RUZUVI" "$drive/UP" "$drive/QUAR"
printf 'C:\\UP\r\nC:\\RUZUVI\\RUN.LOG\r\nC:\\QUAR\r\nN\r\n' > "$drive/RUZUVI/ruzuvi.cfg"
python3 - "$drive/UP" "$count" <<'PY'
import os, sys, zipfile
for i in range(int(sys.argv[2])):
    with zipfile.ZipFile(os.path.join(sys.argv[1], "ARC%04d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", b"hello\r\n" * 100)
        z.writestr("docs/", b"")
        z.writestr("docs/longfilename.txt", os.urandom(4096))
PY
cd "$drive"
hyperfine --runs 5 --warmup 1 --export-json "$drive/run.json" \
  "ZEBSCAN_DRIVE_C=$drive $build/bin/zebscan > /dev/null"
python3 -c "
import json,sys
r=json.load(open('$drive/run.json'))['results'][0]
print('mean %.3f s for $count archives: %.1f ms per archive' % (r['mean'], r['mean']*1000/$count))"
