#!/usr/bin/env python3
"""Writes a few small ZIP archives into a directory, as fuzzing seeds.

Usage: make_seeds.py OUTDIR

Each one shows a different part of the format to the fuzzer: stored,
deflated, bzip2, LZMA and imploded data, a directory entry, data
descriptors, zip64 records, extra field blocks (a timestamp and a Unicode
Path field in both headers), a comment, a stub before the first entry, an
empty archive.
"""
import io
import os
import struct
import sys
import warnings
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from implode_literals import implode_literals  # noqa: E402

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
archive("lzma.zip", [("l.txt", TEXT)], zipfile.ZIP_LZMA)
# Empty entries with 8-byte descriptor sizes, a record signature in the
# comment, zero padding after the end record, two entries of one name.
archive("descriptor-zip64-empty.zip", [("e.txt", b""), ("f.txt", TEXT)], zip64=True,
        streamed=True)
archive("comment-record.zip", [("c.txt", b"c")], comment=b"PK\x05\x06" + bytes(18))
archive("padded.zip", [("p.txt", TEXT)])
with open(os.path.join(OUT, "padded.zip"), "ab") as f:
    f.write(bytes(512))
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
    archive("duplicate.zip", [("d.txt", b"one"), ("d.txt", b"two")])


def raw(name, entry_name, method, packed, content, extra=b""):
    """One entry written field by field, with `extra` in both headers."""
    fields = (0, method, 0x6000, 0x5A21, zlib.crc32(content), len(packed), len(content),
              len(entry_name), len(extra))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, *fields) + entry_name + extra + packed
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, *fields, 0, 0, 0, 0,
                          0) + entry_name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(local + central + end)


# Implode with two trees and a 4K window, every byte a literal.
raw("implode.zip", b"i.txt", 6, implode_literals(TEXT), TEXT)
unicode_name = struct.pack("<BI", 1, zlib.crc32(b"u.txt")) + "ü.txt".encode()
raw("extra.zip", b"u.txt", 0, b"u", b"u",
    struct.pack("<HHBI", 0x5455, 5, 1, 0x6B2F2C71) +
    struct.pack("<HH", 0x7075, len(unicode_name)) + unicode_name)
