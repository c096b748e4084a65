#!/usr/bin/env bash
# A whole zebscan run against the same job done with standard tools (bash,
# unzip -t / -v / -o, clamscan), timed side by side in one hyperfine
# invocation with the same --prepare, over a mixed workload: 100 archives of
# 5 to 20 files, 10 % damaged, 5 % holding the EICAR test file (seeded, so
# every run of the script builds the same archives). Both sides load the same
# signature file. Prints ms per archive for both and their ratio, then the
# processes each side starts per archive (strace -f).
#   scripts/bench_pipeline.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-release}")
runs=${2:-5}
archives=100
signatures=$root/platform/scan/signatures/zebscan-test.ndb

for tool in hyperfine unzip clamscan strace python3; do
  command -v "$tool" >/dev/null || { echo "bench_pipeline: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
. scripts/bench_support.sh
bench_build "$build"

bench=$(mktemp -d /tmp/zebscan-pipeline-XXXXXX)
trap 'rm -rf "$bench"' EXIT
drive=$bench/drive   # zebscan's side: drive C:
tools=$bench/tools   # the standard tools' side
bench_drive "$drive"
mkdir -p "$tools"

bench_mixed_archives "$bench/pristine" "$archives"

# The same job with standard tools: test, list, extract, scan, move what is
# damaged or possibly infected to quarantine, empty the work directory.
cat > "$bench/standard.sh" <<'SH'
#!/usr/bin/env bash
set -u
up=$1 quarantine=$2 work=$3 log=$4 signatures=$5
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
  if ! clamscan --no-summary --infected -r -d "$signatures" "$work" > "$work.scan" 2>&1; then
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
rm -rf "$drive/UP" "$drive/QUAR" "$drive/RUZUVI/TEMPDIR" "$drive/RUZUVI/RUN.LOG" "$drive/RUZUVI/ruzuvi.rpt" \
  "$tools/UP" "$tools/QUAR" "$tools/WORK" "$tools/run.log"
cp -r "$bench/pristine" "$drive/UP" && mkdir "$drive/QUAR"
cp -r "$bench/pristine" "$tools/UP" && mkdir "$tools/QUAR" "$tools/WORK"
SH
chmod +x "$bench/prepare.sh"

zebscan_run="cd $drive && env -u ZEBSCAN_CLAMD ZEBSCAN_DRIVE_C=$drive ZEBSCAN_SETTLE_SECONDS=0 ZEBSCAN_SIGNATURES=$signatures $build/bin/zebscan > /dev/null"
tools_run="$bench/standard.sh $tools/UP $tools/QUAR $tools/WORK $tools/run.log $signatures"

# Both sides must do the same job: the same archives end in quarantine.
"$bench/prepare.sh"
sh -c "$zebscan_run"
sh -c "$tools_run"
zebscan_moved=$(ls "$drive/QUAR" | tr '\n' ' ')
tools_moved=$(ls "$tools/QUAR" | tr '\n' ' ')
if [ "$zebscan_moved" != "$tools_moved" ]; then
  echo "bench_pipeline: the two sides quarantined different archives" >&2
  echo "  zebscan:        $zebscan_moved" >&2
  echo "  standard tools: $tools_moved" >&2
  exit 1
fi
echo "both sides quarantine $(ls "$drive/QUAR" | wc -l) archives"

hyperfine --runs "$runs" --warmup 1 --prepare "$bench/prepare.sh" --export-json "$bench/times.json" \
  -n zebscan "$zebscan_run" -n "standard tools" "$tools_run"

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

python3 - "$bench/times.json" "$archives" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
def per_archive(name):
    r = results[name]
    return r["mean"] * 1000 / n, r["min"] * 1000 / n, r["max"] * 1000 / n
for name in ("zebscan", "standard tools"):
    print("%-15s %6.1f ms per archive (min %.1f, max %.1f)" % ((name + ":",) + per_archive(name)))
print("ratio zebscan / standard tools: %.2f" % (per_archive("zebscan")[0] / per_archive("standard tools")[0]))
PY
