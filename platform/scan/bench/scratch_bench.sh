#!/usr/bin/env bash
# What the scan service's worker threads spend on libclamav's scratch
# directories (one made and removed for every scan) and the throughput
# they reach, for one or more builds on the same fixtures.
#
#   platform/scan/bench/scratch_bench.sh BUILD [BUILD...]
#
# Each BUILD is a build directory (Release); give the one before and the
# one after a change.
#
# - throughput: hyperfine, all builds in one invocation per case, of one
#   `scan` started on its own (its own engine, about 30 ms, included; the
#   "one" case is that start alone) over 2000 files of 4 KB, over 4 files
#   of 25 MB and over 20 ZIPs of 20 deflated members (unpacked to
#   temporary files); and of a whole zebscan run over the mixed workload
#   of scripts/bench_pipeline.sh (100 archives of 5 to 20 files); then
#   the same commands with the builds in turn, ROUNDS rounds (20 unless
#   set), for medians of the wall time and of the CPU time (user and
#   system, every process), which the machine's other load moves less;
# - lock share: `perf record -g` (the command and every process and
#   thread it starts, kernel time included; not -a, as other work on a
#   shared machine runs programs of the same names) over 10 scans of the
#   small files and over 3 whole runs: of the scan service's samples and
#   of all the run's processes' samples, the share spinning on a lock
#   (osq_lock, rwsem_spin_on_owner), the share below filename_create and
#   filename_rmdir (mkdir and rmdir, waiting for their directory's lock
#   included) and the share matching signatures (cli_ac_scanbuff,
#   cli_bm_scanbuff). Needs perf, and root or perf_event_paranoid <= 1.
set -euo pipefail
ROUNDS=${ROUNDS:-20}
[ $# -ge 1 ] || { echo "usage: $0 BUILD [BUILD...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../../.." && pwd)
builds=()
for b in "$@"; do builds+=("$(realpath "$b")"); done
for tool in hyperfine perf zip python3; do
  command -v "$tool" >/dev/null || { echo "scratch_bench: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d /tmp/zebscan-scratch-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One drive per case: C:\RUZUVI\TEMPDIR holds the files to scan.
make_case() {
  mkdir -p "$work/$1/RUZUVI/TEMPDIR"
  echo "$work/$1/RUZUVI/TEMPDIR"
}
echo hello > "$(make_case one)/readme.txt"
small=$(make_case small)
for i in $(seq 2000); do head -c 4096 /dev/urandom > "$small/f$i.dat"; done
large=$(make_case large)
for i in $(seq 4); do head -c 25000000 /dev/urandom > "$large/f$i.dat"; done
zips=$(make_case zips)
for i in $(seq 20); do
  mkdir -p "$work/src$i"
  for j in $(seq 20); do
    { head -c 20000 /dev/urandom | base64; seq "$i$j" 9999; } > "$work/src$i/m$j.txt"
  done
  (cd "$work/src$i" && zip -q "$zips/a$i.zip" m*.txt)
done

# The command for BUILD over case CASE.
scan_command() {
  echo "cd $work/$2/RUZUVI && ZEBSCAN_DRIVE_C=$work/$2 ZEBSCAN_SIGNATURES=$1/libexec/zebscan/signatures" \
    "$1/libexec/zebscan/scan '\\ruzuvi\\tempdir\\*.*' /nomem /sub /report '\\ruzuvi\\zebvscn.1' > /dev/null"
}

echo "== throughput: wall time (mean ± σ, min … max), user + system CPU time of all processes"
for c in one small large zips; do
  args=()
  for b in "${builds[@]}"; do args+=(-n "$(basename "$b") $c" "$(scan_command "$b" "$c")"); done
  hyperfine --warmup 2 --runs 20 --export-json "$work/$c.json" "${args[@]}" > /dev/null
  bytes=$(du -sb "$work/$c/RUZUVI/TEMPDIR" | cut -f1)
  python3 - "$work/$c.json" "$bytes" <<'PY'
import json, sys
bytes_ = int(sys.argv[2])
for r in json.load(open(sys.argv[1]))["results"]:
    print("  %-22s %7.1f ms ± %5.1f (%7.1f … %7.1f)  %5.0f MB/s  CPU %7.1f ms" % (
        r["command"], r["mean"] * 1e3, r["stddev"] * 1e3, r["min"] * 1e3, r["max"] * 1e3,
        bytes_ / 1e6 / r["mean"], (r["user"] + r["system"]) * 1e3))
PY
done

# A drive for whole runs, its uploads kept aside and copied in anew
# before each run.
. "$root/scripts/bench_support.sh"
bench_drive "$work/run"
bench_pipeline_uploads "$work/UP.orig" 100 mixed > /dev/null
prepare="rm -rf $work/run/UP $work/run/RUZUVI/RUN.LOG $work/run/QUAR && mkdir $work/run/QUAR && cp -a $work/UP.orig $work/run/UP"
run_command() {
  echo "cd $work/run && ZEBSCAN_DRIVE_C=$work/run ZEBSCAN_SETTLE_SECONDS=0" \
    "ZEBSCAN_SIGNATURES=$1/libexec/zebscan/signatures $1/bin/zebscan > /dev/null"
}
args=()
for b in "${builds[@]}"; do args+=(-n "$(basename "$b") run" "$(run_command "$b")"); done
hyperfine --warmup 1 --runs 8 --prepare "$prepare" --export-json "$work/run.json" "${args[@]}" > /dev/null
python3 - "$work/run.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("  %-22s %7.1f ms ± %5.1f (%7.1f … %7.1f)  %4.1f ms per archive  CPU %7.1f ms" % (
        r["command"], r["mean"] * 1e3, r["stddev"] * 1e3, r["min"] * 1e3, r["max"] * 1e3,
        r["mean"] * 10, (r["user"] + r["system"]) * 1e3))
PY

# The same commands again, the builds in turn (the order reversed every
# other round), $ROUNDS rounds: the machine's load then falls on all alike.
# Prints the medians and quartiles of the wall time and of the CPU time.
in_turn() {
  python3 - "$@" <<'PY'
import os, resource, statistics, subprocess, sys
import time
rounds, prepare, pairs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
commands = list(zip(pairs[0::2], pairs[1::2]))
seen = {name: ([], []) for name, _ in commands}
for r in range(rounds):
    for name, command in (commands if r % 2 == 0 else commands[::-1]):
        subprocess.run(["bash", "-c", prepare], check=True)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(["bash", "-c", command], stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        seen[name][0].append(wall * 1e3)
        seen[name][1].append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1e3)
for name, (wall, cpu) in seen.items():
    w, c = statistics.quantiles(wall, n=4), statistics.quantiles(cpu, n=4)
    print("  %-22s wall %7.1f ms (%7.1f … %7.1f)  CPU %7.1f ms (%7.1f … %7.1f)" % (
        name, w[1], w[0], w[2], c[1], c[0], c[2]))
PY
}

echo "== in turn, $ROUNDS rounds: median (first … third quartile)"
for c in small large zips; do
  args=()
  for b in "${builds[@]}"; do args+=("$(basename "$b") $c" "$(scan_command "$b" "$c")"); done
  in_turn "$ROUNDS" true "${args[@]}"
done
args=()
for b in "${builds[@]}"; do args+=("$(basename "$b") run" "$(run_command "$b")"); done
in_turn "$ROUNDS" "$prepare" "${args[@]}"

# Prints the shares in perf data $1 (see the head of this file).
shares() {
  perf report -i "$1" --children --sort comm,sym --stdio -g none 2>/dev/null | python3 -c '
import re, sys
run = {"zebscan", "zebcmd", "pkunzip", "scan", "scan-service"}
total = {}; inclusive = {}; own = {}
for line in sys.stdin:
    m = re.match(r"\s*([\d.]+)%\s+([\d.]+)%\s+(\S+)\s+\[.\]\s+(\S+)", line)
    if not m: continue
    children, self_, comm, sym = float(m[1]), float(m[2]), m[3], m[4]
    if comm not in run: continue
    total[comm] = total.get(comm, 0) + self_
    inclusive[(comm, sym)] = children
    own[(comm, sym)] = self_
service = total.get("scan-service", 0); everything = sum(total.values())
spin = sum(own.get(("scan-service", s), 0) for s in ("osq_lock", "rwsem_spin_on_owner"))
dirs = sum(inclusive.get(("scan-service", s), 0) for s in ("filename_create", "filename_rmdir"))
match = sum(own.get(("scan-service", s), 0) for s in ("cli_ac_scanbuff", "cli_bm_scanbuff"))
if service == 0: sys.exit("no samples of the scan service")
print("    of the service: spinning %4.1f %%, mkdir/rmdir %4.1f %%, matching %4.1f %%" %
      (100 * spin / service, 100 * dirs / service, 100 * match / service))
print("    of the run:     spinning %4.1f %%, mkdir/rmdir %4.1f %%, matching %4.1f %% (service %4.1f %% of the run)" %
      (100 * spin / everything, 100 * dirs / everything, 100 * match / everything,
       100 * service / everything))
'
}

echo "== lock share (perf record -g)"
for b in "${builds[@]}"; do
  name=$(basename "$b")
  perf record -q -g -F 2999 -o "$work/$name-small.data" -- bash -c \
    "for i in \$(seq 10); do $(scan_command "$b" small); done" > /dev/null 2>&1
  echo "  $name, 10 scans of 2000 small files:"
  shares "$work/$name-small.data"
  perf record -q -g -F 2999 -o "$work/$name-run.data" -- bash -c \
    "for i in 1 2 3; do $prepare && $(run_command "$b"); done" > /dev/null 2>&1
  echo "  $name, 3 whole runs of 100 mixed archives:"
  shares "$work/$name-run.data"
done
