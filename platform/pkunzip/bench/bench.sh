#!/bin/sh
# Throughput, memory and start-up of pkunzip against Info-ZIP unzip and 7z.
#
# Usage: bench.sh PKUNZIP [WORKDIR]
# (pkunzip runs with -i: its exit status says whether it found problems,
# and mixed.zip has names that the 8-character rule maps together.)
#   PKUNZIP  a Release build of the program (the sanitizer build is slow)
#   WORKDIR  where the large archives go (default /tmp/pkunzip-bench); never
#            inside the repository
#
# Makes, once, mixed.zip (about 300 MB of libraries, headers, documents and
# programs from /usr, deflated by Info-ZIP zip), big.zip (one entry of
# 1 GiB), tiny.zip and stored.zip, and for the expanders written here
# own-deflate64.zip (8 MB of the same mix, Deflate64 by 7-Zip) and, when
# the build has make_imploded_zip (-DZEBSCAN_BENCHMARKS=ON), own-implode.zip
# (the same files imploded by the tests' encoder), then runs hyperfine and
# /usr/bin/time. Figures are recorded in docs/pkunzip.md.
set -eu
PK=$(realpath "$1")
IMPLODER=$(dirname "$PK")/../../platform/pkunzip/make_imploded_zip
WORK=${2:-/tmp/pkunzip-bench}
mkdir -p "$WORK"
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$WORK"

if [ ! -f mixed.zip ]; then
  rm -rf tree && mkdir tree
  # Round robin over headers, documents, programs and libraries until
  # 300 MB, so the archive mixes text and binaries.
  python3 "$HERE/make_tree.py" 300 20 /usr/include /usr/share /usr/bin /usr/lib/x86_64-linux-gnu
  (cd tree && zip -q -r ../mixed.zip .)
  rm -rf tree
fi
if [ ! -f big.zip ]; then
  # One entry of 1 GiB: the mixed archive's bytes repeated, so that it
  # compresses like real data.
  rm -f big.bin
  while [ "$(stat -c %s big.bin 2>/dev/null || echo 0)" -lt 1073741824 ]; do
    cat mixed.zip >> big.bin
  done
  truncate -s 1073741824 big.bin
  zip -q -1 big.zip big.bin
  rm -f big.bin
fi
[ -f tiny.zip ] || (echo tiny > tiny.txt && zip -q tiny.zip tiny.txt && rm tiny.txt)
[ -f stored.zip ] || (echo tiny > tiny.txt && zip -q -0 stored.zip tiny.txt && rm tiny.txt)
if [ ! -f own-deflate64.zip ]; then
  # The first 8 MB of mixed.zip's files, in its order.
  rm -rf own && mkdir own
  (cd own && python3 - ../mixed.zip <<'PY'
import sys, zipfile
z, total = zipfile.ZipFile(sys.argv[1]), 0
for i in z.infolist():
    if total > 8_000_000:
        break
    if not i.is_dir():
        z.extract(i)
        total += i.file_size
PY
  )
  (cd own && 7z a -tzip -mm=Deflate64 ../own-deflate64.zip . > /dev/null)
  if [ -x "$IMPLODER" ]; then
    (cd own && find . -type f | sort | xargs "$IMPLODER" ../own-implode.zip)
  fi
  rm -rf own
fi

BYTES=$(unzip -l mixed.zip | tail -1 | awk '{print $1}')
echo "mixed.zip: $(stat -c %s mixed.zip) bytes, $BYTES bytes uncompressed, \
$(unzip -l mixed.zip | tail -1 | awk '{print $2}') entries"

echo "== single-core zlib inflate limit (python zlib over the raw streams) =="
python3 - mixed.zip <<'PY'
import sys, time, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
raw, total = [], 0
with open(sys.argv[1], "rb") as f:
    for i in z.infolist():
        if i.compress_type != 8:
            continue
        f.seek(i.header_offset + 26)
        n, e = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        f.seek(i.header_offset + 30 + n + e)
        raw.append(f.read(i.compress_size))
        total += i.file_size
t = time.perf_counter()
for r in raw:
    zlib.decompress(r, -15)
dt = time.perf_counter() - t
print(f"inflate: {total / dt / 1e6:.0f} MB/s ({total} bytes in {dt:.3f} s)")
PY

echo "== test =="
hyperfine -i -w 1 -r 5 -N --export-markdown test.md \
  "unzip -tqq mixed.zip" "7z t mixed.zip" \
  "env ZEBSCAN_PKUNZIP_THREADS=1 $PK -t mixed.zip" "$PK -t mixed.zip"

echo "== extraction =="
hyperfine -i -w 1 -r 5 --export-markdown extract.md \
  --prepare "rm -rf out && mkdir out" \
  "cd out && unzip -oqq ../mixed.zip" \
  "cd out && env ZEBSCAN_PKUNZIP_THREADS=1 $PK -d -o -jhsr ../mixed.zip > /dev/null" \
  "cd out && $PK -d -o -jhsr ../mixed.zip > /dev/null"
rm -rf out

echo "== peak memory, one 1 GiB entry =="
/usr/bin/time -f "test: %M KB max resident, %e s" "$PK" -t big.zip > /dev/null
rm -rf out && mkdir out
(cd out && /usr/bin/time -f "extraction: %M KB max resident, %e s" "$PK" -d -o -jhsr ../big.zip \
  > /dev/null)
rm -rf out

echo "== expanders written here, against 7-Zip on the same archive =="
for archive in own-*.zip; do
  echo "$archive: $(unzip -l "$archive" | tail -1 | awk '{print $1}') bytes uncompressed"
  hyperfine -i -w 2 -r 10 -N "7z t $archive" "env ZEBSCAN_PKUNZIP_THREADS=1 $PK -t $archive" \
    "$PK -t $archive"
done

echo "== start-up on a tiny archive =="
hyperfine -i -w 20 -N -r 300 "$PK -t tiny.zip" "$PK -t stored.zip" "$PK -vr tiny.zip"
echo "uncompressed bytes of mixed.zip: $BYTES (divide by the mean times above for MB/s)"
