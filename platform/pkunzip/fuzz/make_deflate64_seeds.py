#!/usr/bin/env python3
"""Writes raw Deflate64 streams into a directory, as seeds for deflate64_fuzz.

Usage: make_deflate64_seeds.py OUTDIR

7-Zip compresses a few small inputs (text, runs, bytes that do not
compress, a file long enough for the far distances) into ZIP entries of
method 9; each entry's raw stream is written out behind one byte, which
the target reads as the size of the pieces it feeds.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
inputs = {
    "text": b"".join(b"line %d of a text that repeats itself\n" % i for i in range(300)),
    "runs": b"a" * 70000 + b"b" * 3,
    "noise": bytes((i * 2654435761 >> 13) & 0xFF for i in range(3000)),
    "far": bytes((i * 7919) & 0xFF for i in range(40000)) * 2,
    "tiny": b"x",
}
with tempfile.TemporaryDirectory() as work:
    for name, data in inputs.items():
        open(os.path.join(work, name), "wb").write(data)
        archive = os.path.join(work, name + ".zip")
        subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", archive, name], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        raw = open(archive, "rb").read()
        info = zipfile.ZipFile(archive).infolist()[0]
        o = info.header_offset
        n, e = struct.unpack("<HH", raw[o + 26:o + 30])
        stream = raw[o + 30 + n + e:o + 30 + n + e + info.compress_size]
        open(os.path.join(OUT, name), "wb").write(b"\x07" + stream)
