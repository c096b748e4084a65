# Shared by the benchmark scripts (sourced, from the repository root).

# Makes a Release build in $1 unless it already holds bin/zebscan.
bench_build() {
  [ -x "$1/bin/zebscan" ] && return
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEBSCAN_TESTS=OFF >/dev/null
  cmake --build "$1" -j "${JOBS:-2}"
}

# A drive in $1: the home with its configuration (target C:\UP, log
# C:\RUZUVI\RUN.LOG, quarantine C:\QUAR, no pause), UP and QUAR.
bench_drive() {
  mkdir -p "$1/RUZUVI" "$1/UP" "$1/QUAR"
  printf 'C:\\UP\r\nC:\\RUZUVI\\RUN.LOG\r\nC:\\QUAR\r\nN\r\n' > "$1/RUZUVI/ruzuvi.cfg"
}

# $2 small intact archives in directory $1: a text file, a directory and
# a long-named file of random bytes each.
bench_small_archives() {
  python3 - "$1" "$2" <<'PY'
import os, sys, zipfile
for i in range(int(sys.argv[2])):
    with zipfile.ZipFile(os.path.join(sys.argv[1], "ARC%04d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", b"hello\r\n" * 100)
        z.writestr("docs/", b"")
        z.writestr("docs/longfilename.txt", os.urandom(4096))
PY
}
