#!/usr/bin/env bash
# The scan command of one archive with its upload beside it
# (ZEBSCAN_SCAN_UPLOAD), two builds side by side in one hyperfine
# invocation, each against an engine of its own held by its scan-hold:
# the pipeline benchmark's mixed workload (scripts/bench_pipeline.sh; the
# intact archives only, as a run scans only those), each archive extracted
# with unzip to a drive of its own, then one `scan` per archive as the run
# starts it. A third command times the files alone (no upload) with the
# second build: the floor.
#
#   platform/scan/bench/upload_bench.sh BUILD-BEFORE BUILD-AFTER [RUNS] [SIGNATURES]
#
# SIGNATURES (a database file or directory) defaults to the bundled one.
# Prints hyperfine's figures; divide by the archives counted for ms per
# archive.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. scripts/bench_support.sh
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-10}
export ZEBSCAN_SIGNATURES=$(realpath "${4:-platform/scan/signatures/zebscan-test.ndb}")
export ZEBSCAN_CLAMD_CONF=/dev/null
unset ZEBSCAN_CLAMD ZEBSCAN_SCAN_SERVICE ZEBSCAN_SCAN_INSPECTION
work=$(mktemp -d /tmp/zebscan-uploadbench-XXXXXX)
# The command each scan-hold runs until the end: its pid in $work/*.hold.
trap 'for p in "$work"/*.hold; do [ -s "$p" ] && kill "$(cat "$p")" 2>/dev/null; done; wait; rm -rf "$work"' EXIT

bench_pipeline_uploads "$work/uploads" 100 mixed
count=0
for zip in "$work"/uploads/*.ZIP; do
  unzip -tq "$zip" >/dev/null 2>&1 || continue
  d=$work/drives/$count
  mkdir -p "$d/RUZUVI/TEMPDIR"
  unzip -q "$zip" -d "$d/RUZUVI/TEMPDIR"
  cp "$zip" "$d/RUZUVI/UPLOAD.ZIP"
  count=$((count + 1))
done
echo "$count intact archives"

# Each build's engine, held until the script ends; its socket from the
# environment scan-hold gives its command.
hold() {
  "$1/bin/scan-hold" sh -c "echo \$\$ > '$2.hold'; echo \$ZEBSCAN_SCAN_SERVICE > '$2'; exec sleep 100000" \
    </dev/null >/dev/null 2>&1 &
  local holder=$!
  while [ ! -s "$2" ]; do sleep 0.1; done
  ps -o pid=,comm= --ppid "$holder" | awk '$2=="scan-service"{print $1}' > "$2.service"
}
# CPU seconds (user and system) the engine of SOCKET-FILE has used.
engine_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$(cat "$1.service")/stat"
}
hold "$before" "$work/before.sock"
hold "$after" "$work/after.sock"

scans() {  # BUILD SOCKET-FILE WITH-UPLOAD
  local upload=
  [ "$3" = yes ] && upload="ZEBSCAN_SCAN_UPLOAD='C:\\RUZUVI\\UPLOAD.ZIP'"
  echo "for d in $work/drives/*; do cd \$d/RUZUVI && ZEBSCAN_DRIVE_C=\$d ZEBSCAN_SCAN_SERVICE=$(cat "$2") $upload $1/libexec/zebscan/scan '\\ruzuvi\\tempdir\\*.*' /nomem /sub /report '\\ruzuvi\\zebvscn.1' >/dev/null; done"
}
cpu_before=$(engine_cpu "$work/before.sock")
cpu_after=$(engine_cpu "$work/after.sock")
hyperfine --warmup 2 --runs "$runs" \
  -n before "$(scans "$before" "$work/before.sock" yes)" \
  -n after "$(scans "$after" "$work/after.sock" yes)" \
  -n "files alone" "$(scans "$after" "$work/after.sock" no)"
# The engines' own CPU time, which hyperfine does not see: per scan with the
# upload (the after engine also ran the files-alone scans, timed apart).
scans_each=$(( (runs + 2) * count ))
echo "engine CPU per scan with the upload: before $(awk -v a="$cpu_before" -v b="$(engine_cpu "$work/before.sock")" -v n="$scans_each" 'BEGIN{printf "%.3f ms", (b - a) * 1000 / n}')"
cpu_mid=$(engine_cpu "$work/after.sock")
hyperfine --warmup 2 --runs "$runs" -n "after again" "$(scans "$after" "$work/after.sock" yes)" >/dev/null
echo "after $(awk -v a="$cpu_mid" -v b="$(engine_cpu "$work/after.sock")" -v n="$scans_each" 'BEGIN{printf "%.3f ms", (b - a) * 1000 / n}')"
cpu_mid=$(engine_cpu "$work/after.sock")
hyperfine --warmup 2 --runs "$runs" -n "files alone again" "$(scans "$after" "$work/after.sock" no)" >/dev/null
echo "files alone $(awk -v a="$cpu_mid" -v b="$(engine_cpu "$work/after.sock")" -v n="$scans_each" 'BEGIN{printf "%.3f ms", (b - a) * 1000 / n}')"
