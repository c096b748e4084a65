#!/usr/bin/env bash
# Start-up and scanning throughput of the scanner, measured with hyperfine.
#
#   platform/scan/bench/scan_bench.sh [SCAN]
#
# SCAN defaults to build/libexec/zebscan/scan (use a Release build). With
# ZEBSCAN_CLAMD set in the environment the same runs are also made against
# that clamd (which must be able to take a 10 MB stream: StreamMaxLength). Each run scans a work directory the way the system does:
# "scan \ruzuvi\tempdir\*.* /nomem /sub /report \ruzuvi\zebvscn.1".
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
scan="${1:-$here/../../../build/libexec/zebscan/scan}"
scan="$(realpath "$scan")"
clamd="${ZEBSCAN_CLAMD:-}"
unset ZEBSCAN_CLAMD
# The bundled test signatures beside the scanner, named (none is used unnamed).
export ZEBSCAN_SIGNATURES="$(dirname "$scan")/signatures"

drive="$(mktemp -d /tmp/zebscan-scan-bench-XXXXXX)"
trap 'rm -rf "$drive"' EXIT

# One drive per case: C:\RUZUVI\TEMPDIR holds the files to scan.
make_case() {
  mkdir -p "$drive/$1/RUZUVI/TEMPDIR"
  echo "$drive/$1/RUZUVI/TEMPDIR"
}
one="$(make_case one)"
echo "hello" > "$one/readme.txt"
small="$(make_case small)"
for i in $(seq 1 1000); do head -c 4096 /dev/urandom > "$small/f$i.dat"; done
large="$(make_case large)"
for i in $(seq 1 10); do head -c 10000000 /dev/urandom > "$large/f$i.dat"; done
zips="$(make_case zips)"
# 20 stored archives of 20 members each, every member different, so
# that no clean result is taken from the engine's cache.
for i in $(seq 1 20); do
  mkdir -p "$drive/src$i"
  for j in $(seq 1 20); do head -c 100000 /dev/urandom > "$drive/src$i/m$j.dat"; done
  (cd "$drive/src$i" && zip -q -0 "$zips/a$i.zip" m*.dat)
done

# clamd keeps a cache of clean results by content hash; between runs the
# clamd cases change 16 bytes in the middle of every file, so that each
# run scans new content as a new archive would be.
cat > "$drive/mutate.py" <<'PY'
import os, sys
for root, _, names in os.walk(sys.argv[1]):
    for name in names:
        path = os.path.join(root, name)
        size = os.path.getsize(path)
        with open(path, "r+b") as f:
            f.seek(size // 2)
            f.write(os.urandom(min(16, size - size // 2)))
PY

run_cases() {
  local label="$1" prepare="$2"
  for c in one small large zips; do
    hyperfine -i --warmup 2 --min-runs 10 --export-json "$drive/$label-$c.json" \
      -n "$label $c" --prepare "${prepare:-true} $drive/$c/RUZUVI/TEMPDIR" \
      "cd $drive/$c/RUZUVI && ZEBSCAN_DRIVE_C=$drive/$c $scan '\\ruzuvi\\tempdir\\*.*' /nomem /sub /report '\\ruzuvi\\zebvscn.1'" \
      | grep -E "Time|Range|±" || true
    bytes=$(du -sb "$drive/$c/RUZUVI/TEMPDIR" | cut -f1)
    python3 -c "import json,sys; m=json.load(open('$drive/$label-$c.json'))['results'][0]['mean']; print(f'  $c: {$bytes/1e6:.1f} MB in {m*1000:.1f} ms = {$bytes/1e6/m:.0f} MB/s')"
  done
}

echo "== in-process libclamav (bundled signatures)"
run_cases inprocess ""
if [ -n "$clamd" ]; then
  echo "== clamd at $clamd"
  export ZEBSCAN_CLAMD="$clamd"
  run_cases clamd "python3 $drive/mutate.py"
fi
