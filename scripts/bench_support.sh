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

# The mixed workload of $2 archives in a new directory $1: 5 to 20 files
# each (text and random data, a few in a subdirectory), 10 % damaged (a
# flipped byte in a deflate stream), 5 % holding the EICAR test file;
# seeded, so that it is the same every time.
bench_mixed_archives() {
  python3 - "$1" "$2" <<'PY'
import io, os, random, sys, zipfile
out, count = sys.argv[1], int(sys.argv[2])
os.makedirs(out)
rng = random.Random(20261223)
EICAR = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
damaged = set(rng.sample(range(count), count // 10))
infected = set(rng.sample(sorted(set(range(count)) - damaged), count // 20))
words = b"upload door game text file board sysop modem baud ansi menu".split()

def text(size):
    return b" ".join(rng.choice(words) for _ in range(size // 5))[:size] + b"\r\n"

for i in range(count):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", text(rng.randint(1000, 8000)))
        for n in range(rng.randint(5, 20) - 1):
            name = ("docs/" if n % 4 == 3 else "") + "file%02d.%s" % (n, rng.choice(["txt", "dat"]))
            z.writestr(name, text(rng.randint(100, 20000)) if n % 2 else rng.randbytes(rng.randint(100, 8000)))
        if i in infected:
            z.writestr("eicar.com", EICAR)
    data = bytearray(buffer.getvalue())
    if i in damaged:
        first = zipfile.ZipFile(io.BytesIO(bytes(data))).infolist()[0]
        start = first.header_offset + 30 + len(first.filename.encode()) + len(first.extra)
        data[start + first.compress_size // 2] ^= 0xFF  # inside readme.txt's deflate stream
    with open(os.path.join(out, "ARC%03d.ZIP" % i), "wb") as f:
        f.write(data)
print("workload: %d archives, %d damaged, %d with the EICAR test file" % (count, len(damaged), len(infected)))
PY
}
