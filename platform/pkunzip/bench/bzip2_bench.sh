#!/bin/sh
# BZip2 on one thread: pkunzip against Info-ZIP unzip, 7z and libbz2's own
# floor (bzip2_floor: one loop of BZ2_bzDecompress over the same streams).
#
# Usage: bzip2_bench.sh BUILD [WORKDIR] [PKUNZIP...]
#   BUILD    a Release build configured with -DZEBSCAN_BENCHMARKS=ON (for
#            platform/pkunzip/bzip2_floor)
#   WORKDIR  where the archive goes (default /tmp/pkunzip-bzip2-bench);
#            never inside the repository
#   PKUNZIP  further pkunzip programs to time beside BUILD's (an older
#            build, for before and after in one run)
#
# Makes, once, mixed-bz2.zip: about 40 MB of headers, documents, programs
# and libraries from /usr, compressed by Info-ZIP zip -Z bzip2 (900K
# blocks), then times the test and the extraction in one hyperfine run.
# Every command runs in a fresh empty directory, the test commands too, so
# they all pay the same start. pkunzip runs on one thread
# (ZEBSCAN_PKUNZIP_THREADS=1) and 7z with -mmt=1, then both with the
# threads they choose. Figures are recorded in docs/pkunzip.md.
set -eu
BUILD=$(realpath "$1")
WORK=${2:-/tmp/pkunzip-bzip2-bench}
shift $(($# < 2 ? $# : 2))
PK=$BUILD/libexec/zebscan/pkunzip
FLOOR=$BUILD/platform/pkunzip/bzip2_floor
mkdir -p "$WORK"
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$WORK"

if [ ! -f mixed-bz2.zip ]; then
  rm -rf tree && mkdir tree
  # Round robin over the four kinds until 40 MB, files under 5 MB.
  python3 "$HERE/make_tree.py" 40 5 /usr/include /usr/share/doc /usr/bin /usr/lib/x86_64-linux-gnu
  (cd tree && zip -q -r -Z bzip2 ../mixed-bz2.zip .)
  rm -rf tree
fi
echo "mixed-bz2.zip: $(stat -c %s mixed-bz2.zip) bytes, \
$(unzip -l mixed-bz2.zip | tail -1 | awk '{print $1 " bytes uncompressed, " $2 " entries"}')"
"$FLOOR" mixed-bz2.zip
"$FLOOR" --crc mixed-bz2.zip

set -- "$PK" "$@"
runs=""
for pk in "$@"; do
  runs="$runs|cd out && env ZEBSCAN_PKUNZIP_THREADS=1 $pk -t ../mixed-bz2.zip > /dev/null"
  runs="$runs|cd out && env ZEBSCAN_PKUNZIP_THREADS=1 $pk -d -o -jhsr ../mixed-bz2.zip > /dev/null"
  runs="$runs|cd out && $pk -t ../mixed-bz2.zip > /dev/null"
  runs="$runs|cd out && $pk -d -o -jhsr ../mixed-bz2.zip > /dev/null"
done
IFS='|'
# shellcheck disable=SC2086  # the list is split on | into one argument per command
hyperfine -i -w 1 -r "${RUNS:-10}" --export-markdown bzip2.md \
  --prepare "rm -rf out && mkdir out" \
  "cd out && $FLOOR ../mixed-bz2.zip" \
  "cd out && $FLOOR --crc ../mixed-bz2.zip" \
  "cd out && unzip -tqq ../mixed-bz2.zip" \
  "cd out && unzip -oqq ../mixed-bz2.zip" \
  "cd out && 7z t -mmt=1 ../mixed-bz2.zip > /dev/null" \
  "cd out && 7z x -mmt=1 ../mixed-bz2.zip > /dev/null" \
  "cd out && 7z t ../mixed-bz2.zip > /dev/null" \
  "cd out && 7z x ../mixed-bz2.zip > /dev/null" \
  ${runs#|}
rm -rf out
