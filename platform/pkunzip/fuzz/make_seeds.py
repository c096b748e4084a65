#!/usr/bin/env python3
"""Writes a few small ZIP archives into a directory, as fuzzing seeds.

Usage: make_seeds.py OUTDIR

Each one shows a different part of the format to the fuzzer: stored,
deflated and bzip2 data, a directory entry, data descriptors, zip64
records, a comment, a stub before the first entry, an empty archive.
"""
import io
import os
import sys
import zipfile

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)


def archive(name, entries, method=zipfile.ZIP_DEFLATED, prefix=b"", comment=b"",
            zip64=False, streamed=False):
    buffer = io.BytesIO()
    target = buffer
    if streamed:
        # A stream that cannot seek makes zipfile write data descriptors.
        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                return buffer.write(b)
        target = Unseekable()
    with zipfile.ZipFile(target, "w", method) as z:
        z.comment = comment
        for entry, data in entries:
            if zip64 or streamed:
                with z.open(entry, "w", force_zip64=zip64) as f:
                    f.write(data)
            else:
                z.writestr(entry, data)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(prefix + buffer.getvalue())


TEXT = b"ZEBScan fuzz seed, some text that compresses.\n" * 4
archive("stored.zip", [("a.txt", b"hello\n")], zipfile.ZIP_STORED)
archive("deflated.zip", [("readme.txt", TEXT), ("dir/", b""), ("dir/b.bin", bytes(range(64)))])
archive("bzip2.zip", [("b.txt", TEXT)], zipfile.ZIP_BZIP2)
archive("descriptor.zip", [("s.txt", TEXT), ("t.txt", b"x")], streamed=True)
archive("zip64-local.zip", [("z.txt", TEXT)], zip64=True)
# Limits lowered for one archive, so that zipfile writes the zip64 end
# record, its locator and saturated sizes and offsets in the directory.
limits = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
archive("zip64-end.zip", [("y.txt", TEXT), ("w.txt", b"w")], zip64=True)
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits
archive("comment.zip", [("c.txt", b"c")], comment=b"an archive comment")
archive("stub.zip", [("p.txt", b"p")], zipfile.ZIP_STORED, prefix=b"MZ stub before the entries")
archive("empty.zip", [])
