#!/usr/bin/env bash
# The cost of the service's own look at every file libclamav opens
# (layer_inspection.h) on ordinary content: one scan of a work directory of
# ZIP archives (deflated text members, nested ZIPs, a tar.gz) and loose
# files, none in a format the service expands: 42 files, 460 members),
# timed with hyperfine while
# scan-hold keeps the engine loaded.
#
#   platform/scan/bench/formats_bench.sh [--clamd] BUILD [BUILD...]
#
# Each BUILD is a build directory (Release); give the one before and the one
# after a change to compare them on the same fixtures. With --clamd the
# engine is a clamd started here (/usr/sbin/clamd, the bundled signatures,
# the alerts on), with the inspection beside it where the build has one.
set -euo pipefail
clamd=
if [ "${1:-}" = --clamd ]; then clamd=yes; shift; fi
[ $# -ge 1 ] || { echo "usage: $0 [--clamd] BUILD [BUILD...]" >&2; exit 2; }
for tool in hyperfine zip tar gzip; do
  command -v "$tool" >/dev/null || { echo "formats_bench: $tool is missing" >&2; exit 1; }
done
signatures=$(cd "$(dirname "$0")/../signatures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
engine=(ZEBSCAN_SIGNATURES="$signatures")
if [ -n "$clamd" ]; then
  mkdir -p "$work/clamd/db" "$work/clamd/tmp"
  cp "$signatures/zebscan-test.ndb" "$work/clamd/db/"
  printf '%s\n' "Foreground yes" "LocalSocket $work/clamd/clamd.sock" \
    "DatabaseDirectory $work/clamd/db" "TemporaryDirectory $work/clamd/tmp" \
    "LogFile $work/clamd/clamd.log" "AlertExceedsMax yes" "AlertEncryptedArchive yes" \
    > "$work/clamd/clamd.conf"
  /usr/sbin/clamd --config-file="$work/clamd/clamd.conf" > /dev/null &
  clamd_pid=$!
  trap 'kill $clamd_pid; wait $clamd_pid; rm -rf "$work"' EXIT
  for _ in $(seq 300); do [ -S "$work/clamd/clamd.sock" ] && break; sleep 0.1; done
  engine=(ZEBSCAN_CLAMD="$work/clamd/clamd.sock")
fi
# libclamav keeps clean results by content, so every run gets fresh files:
# the fixtures are made anew (with a new line in each) before each run.
cat > "$work/make" <<'MAKE'
#!/usr/bin/env bash
set -e
work=$(dirname "$0")
nonce=$(date +%s%N)
rm -rf "$work/drive/w" "$work/src" && mkdir -p "$work/drive/w" "$work/src" && cd "$work/src"
for i in $(seq 20); do
  for j in $(seq 20); do
    { echo "$nonce"; seq "$((i * j))" "$((i * j + 400))" | sed 's/$/ lines of ordinary text/'; } > "m$j.txt"
  done
  zip -q "inner$i.zip" m1.txt m2.txt
  zip -q "$work/drive/w/a$i.zip" m*.txt "inner$i.zip"
done
tar czf "$work/drive/w/docs.tar.gz" m*.txt
cp m*.txt "$work/drive/w/"
MAKE
chmod +x "$work/make"
for build in "$@"; do
  build=$(cd "$build" && pwd)
  echo "== $build"
  env ZEBSCAN_CLAMD_CONF=/dev/null ZEBSCAN_DRIVE_C="$work/drive" "${engine[@]}" \
    "$build/bin/scan-hold" hyperfine -N --warmup 3 --runs 40 --prepare "$work/make" \
    "$build/libexec/zebscan/scan \\\\w\\\\*.* /report \\\\r.txt" | grep -E "Time|Range"
  tr -d "\r" < "$work/drive/r.txt" | sed -n 2,3p
done
