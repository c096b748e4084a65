#!/usr/bin/env bash
# The scanner at the scale of a real signature database: a generated
# database of 1.5 million MD5 hash signatures and 60,000 body signatures
# against the bundled test signatures, timed with hyperfine.
#
#   platform/scan/bench/large_database_bench.sh [BUILD_DIR] [ARCHIVES]
#
# BUILD_DIR (default build-release, a Release build) must hold
# bin/zebscan, bin/scan-hold and the tool directory. For each database:
#   - the engine's start: scan-hold around "true" (load and compile once),
#     in the same hyperfine invocation as clamscan's load of the same
#     database (clamscan -d DB on a tiny file) when clamscan is installed;
#   - ARCHIVES (default 50) scans of a small work directory by `scan`
#     through one engine, as one run makes them;
#   - whole zebscan runs over ARCHIVES small archives, with the run's
#     engine held by scan-hold around hyperfine, so that every run asks
#     the one engine (a zebscan that starts its engine itself replaces
#     the held one with its own and then pays the start in every run);
#   - peak memory: of the engine (the service's VmHWM) and of a whole run
#     (GNU time's maximum resident set of zebscan and its children).
set -euo pipefail
cd "$(dirname "$0")/../../.."
. scripts/bench_support.sh
build=$(realpath -m "${1:-build-release}")
count=${2:-50}
for program in bin/zebscan bin/scan-hold libexec/zebscan/scan libexec/zebscan/scan-service; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build it (Release) first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/zebscan-dbbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
unset ZEBSCAN_CLAMD ZEBSCAN_SCAN_SERVICE
export ZEBSCAN_CLAMD_CONF=/dev/null  # never the machine's own clamd

echo "== generating the large database in $work/large"
mkdir -p "$work/large" "$work/bundled"
cp platform/scan/signatures/zebscan-test.ndb "$work/bundled/"
cp platform/scan/signatures/zebscan-test.ndb "$work/large/"
python3 - "$work/large" <<'PY'
import os, random, sys
random.seed(1)
out = sys.argv[1]
with open(os.path.join(out, "bench-hashes.hdb"), "w") as f:
    for i in range(1_500_000):
        f.write("%032x:%d:Zeb.Bench.Hash.%d\n" % (random.getrandbits(128), random.randint(64, 10**6), i))
with open(os.path.join(out, "bench-bodies.ndb"), "w") as f:
    for i in range(60_000):
        f.write("Zeb.Bench.Body.%d:0:*:%s\n" % (i, os.urandom(12).hex()))
PY
du -sh "$work/large"

# One drive for the scans alone, one for the whole runs.
mkdir -p "$work/one/RUZUVI/TEMPDIR"
printf 'hello\r\n' > "$work/one/RUZUVI/TEMPDIR/readme.txt"
printf 'hello\r\n' > "$work/tiny.txt"
head -c 4096 /dev/urandom > "$work/one/RUZUVI/TEMPDIR/data.bin"
drive="$work/drive"
bench_drive "$drive"
bench_small_archives "$drive/UP" "$count"

scan="$build/libexec/zebscan/scan"
hold="$build/bin/scan-hold"
scans="cd $work/one/RUZUVI && for i in \$(seq $count); do ZEBSCAN_DRIVE_C=$work/one $scan '\\ruzuvi\\tempdir\\*.*' /nomem /sub /report '\\ruzuvi\\zebvscn.1' >/dev/null; done"
# zebscan leaves the log and the summary behind; each run starts afresh.
run="cd $drive && rm -f RUZUVI/RUN.LOG RUZUVI/ruzuvi.rpt && ZEBSCAN_DRIVE_C=$drive ZEBSCAN_SETTLE_SECONDS=0 $build/bin/zebscan >/dev/null"
engine_memory='pid=$(ps -o pid=,comm= --ppid $PPID | awk '"'"'$2=="scan-service"{print $1}'"'"'); grep VmHWM /proc/$pid/status'

for db in bundled large; do
  export ZEBSCAN_SIGNATURES="$work/$db"
  echo "== $db signatures"
  clamscan=()
  if command -v clamscan >/dev/null; then
    clamscan=("clamscan --no-summary -d $work/$db $work/tiny.txt")
  fi
  hyperfine --warmup 1 --runs 5 -N --export-json "$work/$db-start.json" "$hold true" \
    "${clamscan[@]}" | grep -E "Benchmark|Time|Range"
  "$hold" sh -c "$engine_memory"
  "$hold" hyperfine --warmup 1 --runs 5 --export-json "$work/$db-scans.json" "$scans" | grep -E "Time|Range"
  "$hold" hyperfine --warmup 1 --runs 5 --export-json "$work/$db-runs.json" "$run" | grep -E "Time|Range"
  "$hold" /usr/bin/time -f "whole run, peak resident set of the largest process: %M KB" sh -c "$run"
done

python3 - "$work" "$count" <<'PY'
import json, sys
work, n = sys.argv[1], int(sys.argv[2])
mean = lambda name, i=0: json.load(open(f"{work}/{name}.json"))["results"][i]["mean"]
for what in ("start", "scans", "runs"):
    b, l = mean(f"bundled-{what}"), mean(f"large-{what}")
    if what == "start":
        print(f"engine start: bundled {b*1000:.1f} ms, large {l*1000:.0f} ms")
        if len(json.load(open(f"{work}/large-start.json"))["results"]) > 1:
            print(f"clamscan's load: bundled {mean('bundled-start', 1)*1000:.1f} ms, "
                  f"large {mean('large-start', 1)*1000:.0f} ms")
    else:
        print(f"{what}: bundled {b*1000/n:.2f} ms, large {l*1000/n:.2f} ms per archive, ratio {l/b:.3f}")
PY
