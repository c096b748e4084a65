#!/usr/bin/env bash
# A whole zebscan run against the same job done as an administrator would
# script it, timed side by side in one hyperfine invocation with the same
# --prepare: bash and unzip -t / -v / -o with clamscan ("standard tools"), and
# the same loop with clamdscan --multiscan --fdpass against a clamd ("clamd
# pipeline") that this script starts with its own configuration, its engine
# loaded before the timing as zebscan's is not. All three load the same
# signature file. Workloads (seeded, so every run of the script builds the
# same archives):
#   mixed  100 archives of 5 to 20 files, 10 % damaged, 5 % holding the EICAR
#          test file (the default);
#   tiny   100 archives of one 1 KB file each.
# Prints ms per archive for each side and zebscan's ratio to the other two,
# then the processes each side starts per archive, and its reads and sync
# calls per archive (strace -f; clamd's own threads and calls are not
# counted, it runs beside).
#   scripts/bench_pipeline.sh [BUILD_DIR] [RUNS] [mixed|tiny]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-release}")
runs=${2:-5}
workload=${3:-mixed}
archives=100
signatures=$root/platform/scan/signatures/zebscan-test.ndb

case $workload in
  mixed | tiny) ;;
  *) echo "bench_pipeline: unknown workload '$workload'; usage: $0 [BUILD_DIR] [RUNS] [mixed|tiny]" >&2; exit 2 ;;
esac
for tool in hyperfine unzip clamscan clamd clamdscan strace python3; do
  command -v "$tool" >/dev/null || { echo "bench_pipeline: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
. scripts/bench_support.sh
bench_build "$build"

bench=$(mktemp -d /tmp/zebscan-pipeline-XXXXXX)
clamd_pid=
stop_clamd() {
  [ -n "$clamd_pid" ] || return 0
  kill "$clamd_pid" 2>/dev/null || true
  wait "$clamd_pid" 2>/dev/null || true
  clamd_pid=
}
trap 'stop_clamd; rm -rf "$bench"' EXIT
trap 'exit 1' HUP INT TERM
drive=$bench/drive   # zebscan's side: drive C:
tools=$bench/tools   # the standard tools' side
daemon=$bench/clamd  # the clamd pipeline's side
bench_drive "$drive"
mkdir -p "$tools" "$daemon"

bench_pipeline_uploads "$bench/pristine" "$archives" "$workload"

# The administrator's clamd: its own configuration, socket and database
# directory (the one signature file), no cache (every run scans anew, as
# zebscan's and clamscan's do), in the foreground, logging nowhere.
mkdir -p "$bench/clamd-db" "$bench/clamd-tmp"
cp "$signatures" "$bench/clamd-db/"
{
  echo "LocalSocket $bench/clamd.sock"
  echo "LocalSocketMode 600"
  echo "DatabaseDirectory $bench/clamd-db"
  echo "TemporaryDirectory $bench/clamd-tmp"
  echo "DisableCache yes"
  echo "Foreground yes"
  echo "LogSyslog no"
  [ "$(id -u)" -ne 0 ] || echo "User $(id -un)"
} > "$bench/clamd.conf"
clamd --config-file="$bench/clamd.conf" > "$bench/clamd.out" 2>&1 &
clamd_pid=$!
if ! clamdscan --config-file="$bench/clamd.conf" --ping 60:1 > /dev/null 2>&1; then
  echo "bench_pipeline: the benchmark's clamd did not answer on $bench/clamd.sock:" >&2
  cat "$bench/clamd.out" >&2
  exit 1
fi

# The same job with standard tools: test, list, extract, scan with the
# scanner given after the four directories, move what is damaged or possibly
# infected (or could not be scanned) to quarantine, empty the work directory.
cat > "$bench/standard.sh" <<'SH'
#!/usr/bin/env bash
set -u
up=$1 quarantine=$2 work=$3 log=$4
shift 4
shopt -s nullglob nocaseglob
for archive in "$up"/*.zip; do
  name=${archive##*/}
  echo "$name was found and listed" >> "$log"
  if ! unzip -tqq "$archive" > "$work.test" 2>&1; then
    echo "-> $name had errors" >> "$log"
    mv "$archive" "$quarantine/"
    continue
  fi
  unzip -v "$archive" > "$work.list"
  unzip -oqq "$archive" -d "$work"
  if ! "$@" "$work" > "$work.scan" 2>&1; then
    echo "--> possible virus in $name" >> "$log"
    mv "$archive" "$quarantine/"
  fi
  find "$work" -mindepth 1 -delete
done
rm -f "$work.test" "$work.list" "$work.scan"
SH
chmod +x "$bench/standard.sh"

cat > "$bench/prepare.sh" <<SH
#!/bin/sh
rm -rf "$drive/UP" "$drive/QUAR" "$drive/RUZUVI/TEMPDIR" "$drive/RUZUVI/RUN.LOG" "$drive/RUZUVI/ruzuvi.rpt"
cp -r "$bench/pristine" "$drive/UP" && mkdir "$drive/QUAR"
for side in "$tools" "$daemon"; do
  rm -rf "\$side/UP" "\$side/QUAR" "\$side/WORK" "\$side/run.log"
  cp -r "$bench/pristine" "\$side/UP" && mkdir "\$side/QUAR" "\$side/WORK"
done
SH
chmod +x "$bench/prepare.sh"

zebscan_run="cd $drive && env -u ZEBSCAN_CLAMD ZEBSCAN_DRIVE_C=$drive ZEBSCAN_SETTLE_SECONDS=0 ZEBSCAN_SIGNATURES=$signatures $build/bin/zebscan > /dev/null"
tools_run="$bench/standard.sh $tools/UP $tools/QUAR $tools/WORK $tools/run.log clamscan --no-summary --infected -r -d $signatures"
clamd_run="$bench/standard.sh $daemon/UP $daemon/QUAR $daemon/WORK $daemon/run.log clamdscan --no-summary --infected --multiscan --fdpass --config-file=$bench/clamd.conf"

# Every side must do the same job: the same archives end in quarantine.
"$bench/prepare.sh"
sh -c "$zebscan_run"
sh -c "$tools_run"
sh -c "$clamd_run"
# shellcheck disable=SC2012 # the archives' names are ARCnnn.ZIP
quarantined() { ls "$1" | tr '\n' ' '; }
zebscan_moved=$(quarantined "$drive/QUAR")
tools_moved=$(quarantined "$tools/QUAR")
clamd_moved=$(quarantined "$daemon/QUAR")
if [ "$zebscan_moved" != "$tools_moved" ] || [ "$zebscan_moved" != "$clamd_moved" ]; then
  echo "bench_pipeline: the sides quarantined different archives" >&2
  echo "  zebscan:        $zebscan_moved" >&2
  echo "  standard tools: $tools_moved" >&2
  echo "  clamd pipeline: $clamd_moved" >&2
  exit 1
fi
echo "every side quarantines $(wc -w <<< "$zebscan_moved") archives"

hyperfine --runs "$runs" --warmup 1 --prepare "$bench/prepare.sh" --export-json "$bench/times.json" \
  -n zebscan "$zebscan_run" -n "standard tools" "$tools_run" -n "clamd pipeline" "$clamd_run"

# Processes per archive (strace -f, successful calls only): programs started
# (execve, by program), processes created, and threads apart from those.
count_processes() {
  "$bench/prepare.sh"
  strace -f -z -qq -o "$bench/strace.txt" -e trace=execve,fork,vfork,clone,clone3 sh -c "$1"
  python3 - "$bench/strace.txt" "$archives" "$2" <<'PY'
import collections, re, sys
programs = collections.Counter()
processes = threads = 0
for line in open(sys.argv[1]):
    call = re.match(r"\d+\s+(execve|fork|vfork|clone3?)\((\"([^\"]*)\")?", line)
    if not call:
        continue
    if call.group(1) == "execve":
        programs[call.group(3).rsplit("/", 1)[-1]] += 1
    elif "CLONE_THREAD" in line:
        threads += 1
    else:
        processes += 1
n = int(sys.argv[2])
print("%s: %.1f programs started, %.1f processes and %.1f threads created per archive"
      % (sys.argv[3], sum(programs.values()) / n, processes / n, threads / n))
print("  " + ", ".join("%s %.2f" % (name, c / n) for name, c in programs.most_common()))
PY
}
count_processes "$zebscan_run" zebscan
count_processes "$tools_run" "standard tools"
count_processes "$clamd_run" "clamd pipeline"

# Reads and sync calls per archive (strace -f -c: every call, failed ones
# included), and per moved archive for the syncs. Counted in every process
# a side starts, zebscan's engine included; clamd, which runs beside, is
# not counted for its pipeline.
count_calls() {
  "$bench/prepare.sh"
  strace -f -c -o "$bench/calls.txt" \
    -e trace=read,pread64,readv,preadv,preadv2,fsync,fdatasync,sync_file_range,syncfs \
    sh -c "$1" > /dev/null 2>&1
  python3 - "$bench/calls.txt" "$archives" "$moved_count" "$2" <<'PY'
import sys
calls = {}
for line in open(sys.argv[1]):
    fields = line.split()
    if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
        calls[fields[-1]] = int(fields[3])
n, moved, side = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
reads = sum(c for name, c in calls.items() if "read" in name)
syncs = sum(c for name, c in calls.items() if "sync" in name)
per_moved = "%.2f per moved archive" % (syncs / moved) if moved else "no archive moved"
print("%s: %.1f reads per archive; %d sync calls in all, %.2f per archive, %s (%s)"
      % (side, reads / n, syncs, syncs / n, per_moved,
         ", ".join("%s %d" % (k, v) for k, v in sorted(calls.items()) if "sync" in k) or "none"))
PY
}
moved_count=$(wc -w <<< "$zebscan_moved")
count_calls "$zebscan_run" zebscan
count_calls "$tools_run" "standard tools"
count_calls "$clamd_run" "clamd pipeline"

python3 - "$bench/times.json" "$archives" "$workload" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
def per_archive(name):
    r = results[name]
    return r["mean"] * 1000 / n, r["min"] * 1000 / n, r["max"] * 1000 / n
print("workload %s, %d archives" % (sys.argv[3], n))
for name in ("zebscan", "standard tools", "clamd pipeline"):
    print("%-15s %6.1f ms per archive (min %.1f, max %.1f)" % ((name + ":",) + per_archive(name)))
for other in ("clamd pipeline", "standard tools"):
    print("ratio zebscan / %s: %.2f" % (other, per_archive("zebscan")[0] / per_archive(other)[0]))
PY
