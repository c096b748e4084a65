#!/usr/bin/env python3
"""Writes the seeds of pkunzip_differential_fuzz into a directory.

Usage: make_differential_seeds.py OUTDIR

The seeds of pkunzip_fuzz (make_seeds.py), and beside them small archives
as the ordinary writers make them, which both the archiver and libarchive
read: Info-ZIP zip (stored, deflated, bzip2, streamed from standard input,
forced zip64), 7-Zip (Deflate, Deflate64, BZip2, LZMA, Copy), bsdtar
(deflate, stored, zip64) and Python's zipfile (LZMA, written to a pipe).
Each stays below the 4 KB the fuzz run allows.
"""
import io
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1])
MAX_SEED = 4096

subprocess.run([sys.executable, os.path.join(HERE, "make_seeds.py"), OUT], check=True)

FILES = {
    "readme.txt": b"A seed for the differential run, text that compresses.\n" * 6,
    "sub/data.bin": bytes((i * 37 + (i >> 4)) & 0xFF for i in range(300)),
    "sub/empty.txt": b"",
}


def tree(work):
    for name, data in FILES.items():
        os.makedirs(os.path.join(work, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)


def run(command, cwd, stdin=None):
    return subprocess.run(command, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout


def keep(name, data):
    if len(data) > MAX_SEED:
        raise SystemExit(f"{name}: {len(data)} bytes, more than a seed may have")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


with tempfile.TemporaryDirectory(prefix="pkunzip-seeds-") as work:
    tree(work)
    target = os.path.join(work, "out.zip")

    def made(name, command):
        if os.path.exists(target):
            os.remove(target)
        run(command, work)
        with open(target, "rb") as f:
            keep(name, f.read())

    for label, options in [("store", ["-0"]), ("deflate", ["-9"]), ("bzip2", ["-Z", "bzip2"]),
                           ("zip64", ["-fz"])]:
        made(f"infozip-{label}.zip", ["zip", "-qr", *options, target, "readme.txt", "sub"])
    keep("infozip-stdin.zip", run(["zip", "-q", "-", "-"], work, stdin=FILES["readme.txt"]))
    for method in ["Deflate", "Deflate64", "BZip2", "LZMA", "Copy"]:
        made(f"7z-{method.lower()}.zip",
             ["7z", "a", "-tzip", f"-mm={method}", target, "readme.txt", "sub"])
    for label, options in [("deflate", []), ("store", ["--options", "zip:compression=store"]),
                           ("zip64", ["--options", "zip:zip64"])]:
        made(f"bsdtar-{label}.zip",
             ["bsdtar", "-c", "--format", "zip", *options, "-f", target, "readme.txt", "sub"])


class Pipe(io.RawIOBase):
    """A stream that cannot seek back: zipfile writes data descriptors."""

    def __init__(self):
        self.buffer = io.BytesIO()

    def writable(self):
        return True

    def write(self, b):
        return self.buffer.write(b)


buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_LZMA) as z:
    for name, data in FILES.items():
        z.writestr(name, data)
keep("python-lzma.zip", buffer.getvalue())
pipe = Pipe()
with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in FILES.items():
        with z.open(name, "w") as f:
            f.write(data)
keep("python-pipe.zip", pipe.buffer.getvalue())
