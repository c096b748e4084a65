#!/usr/bin/env bash
# Whole runs over one archive of many entries, to show that the work grows
# with the number of entries and no faster: 20,000 copies of one name,
# 5,000 long names that shorten alike, and 70,000 distinct names in 70
# directories. Prints the seconds each whole run takes.
#   scripts/bench_many_entries.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-release}")
. scripts/bench_support.sh
bench_build "$build"
bench=$(mktemp -d /tmp/zebscan-entries-XXXXXX)
trap 'rm -rf "$bench"' EXIT

for case in copies shortened distinct; do bench_drive "$bench/$case"; done
python3 - "$bench" <<'PY'
import os, sys, warnings, zipfile
warnings.simplefilter("ignore")  # duplicate names are the point
root = sys.argv[1]
cases = {
    "copies": [("same.txt", b"x")] * 20000,
    "shortened": [("longfilename%05d.txt" % i, b"y") for i in range(5000)],
    "distinct": [("d%02d/F%05d.TXT" % (i // 1000, i), b"z") for i in range(70000)],
}
for case, entries in cases.items():
    with zipfile.ZipFile(os.path.join(root, case, "UP", case.upper()[:8] + ".ZIP"), "w") as z:
        for name, data in entries:
            z.writestr(name, data)
PY

for case in copies shortened distinct; do
  start=$(date +%s%N)
  (cd "$bench/$case" && ZEBSCAN_DRIVE_C="$bench/$case" ZEBSCAN_SETTLE_SECONDS=0 "$build/bin/zebscan" >/dev/null 2>&1) || true
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  printf '%-10s %d.%02d s\n' "$case" $((ms / 1000)) $((ms % 1000 / 10))
done
