#!/usr/bin/env python3
"""Builds the pkunzip test archives into a directory and writes a manifest.

Usage: fixtures.py OUTDIR

Each archive is made here, at test time, with Python's zipfile, Info-ZIP
zip, 7-Zip, the zstd tool, written byte by byte, or by editing the bytes of
one of those; the real samples of Debian's clamav-testfiles are copied in
when that package is installed. The manifest OUTDIR/manifest.txt
has one line per archive:

    NAME  VERDICT  CODES  FAULT

VERDICT is what pkunzip -t must say ("intact" or "damaged"), CODES the
markers that must be among its problems ("-" for none, else comma-separated
like E13,W01), and FAULT whether the archive holds a real fault that an
archiver must find ("fault") or is sound ("sound"). The difference between
VERDICT and FAULT is a deliberate policy (docs/pkunzip.md).

OUTDIR/same-as-7z.txt names the archives whose extracted files must be
byte for byte those of `7z x` (one name a line).
"""
import ctypes
import io
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import warnings
import zipfile
import zlib

from implode_literals import implode_literals

OUT = sys.argv[1]
MANIFEST = []


def path(name):
    return os.path.join(OUT, name)


SAME_AS_7Z = []


def record(name, verdict, codes, fault):
    MANIFEST.append((name, verdict, ",".join(codes) if codes else "-", fault))


def mixed_files():
    text = "".join(f"line {i}, some text that compresses well\n" for i in range(5000))
    rnd = bytes((i * 7919 + (i >> 3) * 104729) & 0xFF for i in range(70000))
    return {"readme.txt": text.encode(), "data/random.bin": rnd, "data/zeros.bin": bytes(50000)}


def build(name, method, files=None, **kwargs):
    files = mixed_files() if files is None else files
    with zipfile.ZipFile(path(name), "w", method, **kwargs) as z:
        for n, data in files.items():
            z.writestr(n, data)
    return path(name)


def edit(source, name, offset, new_bytes):
    data = bytearray(open(source, "rb").read())
    data[offset:offset + len(new_bytes)] = new_bytes
    open(path(name), "wb").write(bytes(data))


def entry_offsets(archive):
    """(local header offset, data offset, compressed size) of each entry."""
    out = []
    data = open(archive, "rb").read()
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            o = info.header_offset
            n, e = struct.unpack("<HH", data[o + 26:o + 30])
            out.append((o, o + 30 + n + e, info.compress_size))
    return out


def end_record(archive):
    data = open(archive, "rb").read()
    return data.rfind(b"PK\x05\x06")


# --- sound archives -------------------------------------------------------
build("stored.zip", zipfile.ZIP_STORED)
record("stored.zip", "intact", [], "sound")
build("deflated.zip", zipfile.ZIP_DEFLATED)
record("deflated.zip", "intact", [], "sound")
build("bzip2.zip", zipfile.ZIP_BZIP2)
record("bzip2.zip", "intact", [], "sound")
build("empty-archive.zip", zipfile.ZIP_DEFLATED, files={})
record("empty-archive.zip", "intact", [], "sound")
build("empty-entries.zip", zipfile.ZIP_DEFLATED, files={"a.txt": b"", "b/c.txt": b""})
record("empty-entries.zip", "intact", [], "sound")
with zipfile.ZipFile(path("directories.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("top/", b"")
    z.writestr("top/sub/", b"")
    z.writestr("top/sub/file.txt", b"inside\n" * 100)
    z.writestr("other/deep/er/x.dat", b"x" * 1000)
record("directories.zip", "intact", [], "sound")
build("comment.zip", zipfile.ZIP_DEFLATED).__class__
with zipfile.ZipFile(path("comment.zip"), "a") as z:
    z.comment = b"An archive comment, with a comma."
record("comment.zip", "intact", [], "sound")

# zip64: end records forced with a handful of entries, and a zip64 entry.
saved = zipfile.ZIP_FILECOUNT_LIMIT
zipfile.ZIP_FILECOUNT_LIMIT = 1
with zipfile.ZipFile(path("zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for n, data in mixed_files().items():
        with z.open(n, "w", force_zip64=True) as f:
            f.write(data)
zipfile.ZIP_FILECOUNT_LIMIT = saved
record("zip64.zip", "intact", [], "sound")

# Data descriptors: written to a stream that cannot seek back.
class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)

with open(path("descriptor.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in mixed_files().items():
            z.writestr(n, data)
record("descriptor.zip", "intact", [], "sound")

# Info-ZIP, streamed from standard input: zip64 local fields and a descriptor.
subprocess.run(["zip", "-q", path("infozip-stream.zip"), "-"], input=b"streamed\n" * 10000,
               check=True)
record("infozip-stream.zip", "intact", [], "sound")

# Info-ZIP with a symbolic link stored as a link (-y).
work = path("linktree")
os.makedirs(work, exist_ok=True)
open(os.path.join(work, "target.txt"), "w").write("target\n")
if not os.path.lexists(os.path.join(work, "link")):
    os.symlink("/etc/passwd", os.path.join(work, "link"))
subprocess.run(["zip", "-qry", os.path.abspath(path("symlink.zip")), "."], cwd=work, check=True)
shutil.rmtree(work)
record("symlink.zip", "intact", [], "sound")

# Names the listing and extraction must map.
with zipfile.ZipFile(path("names.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for n in ["with, comma.txt", "with blanks in name.txt", "../escape.txt", "/absolute.txt",
              "a/../../up.txt", "C:\\windows\\drive.txt", "verylongfilename.tar.gz", "nul.txt",
              ".hidden", "dir/ lead.txt", "star*?.txt"]:
        z.writestr(zipfile.ZipInfo(n), n.encode())
record("names.zip", "intact", [], "sound")

# Two long names that the 8-character rule maps to one file: both are
# written, the earlier beside the later, so the archive is intact.
build("collision.zip", zipfile.ZIP_DEFLATED,
      files={"chapter_one.txt": b"one\n", "chapter_two.txt": b"two\n"})
record("collision.zip", "intact", [], "sound")

# Four entries on one name, and one whose own name is the second free name
# beside it: which copy a reader extracts is not fixed, so the test reports
# them (W10); the extraction keeps every copy, under the next name not taken.
build("copies.zip", zipfile.ZIP_DEFLATED,
      files={"copy.txt": b"1\n", "copy.txt.~2": b"taken\n"})
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # Python warns of the duplicate names
    with zipfile.ZipFile(path("copies.zip"), "a") as z:
        for n in (2, 3, 4):
            z.writestr("copy.txt", b"%d\n" % n)
record("copies.zip", "damaged", ["W10"], "fault")

# LZMA as Python writes it: with the end-of-stream mark (bit 1).
build("lzma.zip", zipfile.ZIP_LZMA)
record("lzma.zip", "intact", [], "sound")


# --- every compression method ---------------------------------------------
# Short names, so that the extracted tree is the one 7z makes.
def method_files():
    text = "".join(f"{i:05d} the quick brown fox, {i * i % 977} lazy dogs\n" for i in range(6000))
    rnd = bytes((i * 2654435761 >> 13) & 0xFF for i in range(40000))
    runs = b"".join(bytes([i % 251]) * (i % 300) for i in range(900))
    return {"text.txt": text.encode(), "random.bin": rnd, "runs.bin": runs, "empty.txt": b""}


def with_7z(name, method):
    work = path(name + ".in")
    os.makedirs(work, exist_ok=True)
    for n, data in method_files().items():
        open(os.path.join(work, n), "wb").write(data)
    subprocess.run(["7z", "a", "-tzip", f"-mm={method}", os.path.abspath(path(name))]
                   + sorted(method_files()), cwd=work, check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(work)


def handmade(name, method, compress, flags=0, files=None):
    """An archive of method_files() whose data `compress` makes."""
    files = method_files() if files is None else files
    body, central = b"", b""
    for n, data in files.items():
        packed = compress(data)
        raw = n.encode()
        fields = (flags, method, 0x6000, 0x5A21, zlib.crc32(data), len(packed), len(data), len(raw))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, *fields, 0, 0, 0, 0, 0,
                               len(body)) + raw
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, *fields, 0) + raw + packed
    entries = len(files)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(central), len(body), 0)
    open(path(name), "wb").write(body + central + end)


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


def flip_middle(source, name):
    """A copy of `source` with one byte in the middle of its largest entry's data changed."""
    _, start, length = max(entry_offsets(source), key=lambda e: e[2])
    data = open(source, "rb").read()
    edit(source, name, start + length // 2, bytes([data[start + length // 2] ^ 0x5A]))


METHODS = []
for method in ["Deflate64", "LZMA", "BZip2", "XZ"]:
    name = f"7z-{method.lower()}.zip"
    with_7z(name, method)
    METHODS.append(name)
# Without the empty file: 7z takes an xz stream of no blocks for one
# followed by other data.
handmade("xz.zip", 95, lambda d: lzma.compress(d, format=lzma.FORMAT_XZ),
         files={n: d for n, d in method_files().items() if d})
METHODS.append("xz.zip")
# Zstandard: 7z does not write it; the zstd tool does.
handmade("zstd.zip", 93, zstd)
METHODS.append("zstd.zip")
# BZip2 of 3 MB: a BZip2 byte counts eight of deflate's when the threads
# are planned, so this one is tested and extracted on several of them.
noise = random.Random(12).randbytes
build("bzip2-threads.zip", zipfile.ZIP_BZIP2,
      files={f"part{i}.bin": noise(800_000) for i in range(4)})
METHODS.append("bzip2-threads.zip")
for name in METHODS:
    record(name, "intact", [], "sound")
    SAME_AS_7Z.append(name)
    flip_middle(path(name), "flipped-" + name)
    record("flipped-" + name, "damaged", [], "fault")

# The real samples from upload areas (Debian's clamav-testfiles): ClamAV's
# harmless test program, each in another method.
SAMPLES = "/usr/share/clamav-testfiles"
if os.path.isdir(SAMPLES):
    for sample in ["clam.zip", "clam.d64.zip", "clam.bz2.zip", "clam.impl.zip"]:
        shutil.copyfile(os.path.join(SAMPLES, sample), path(sample))
        record(sample, "intact", [], "sound")
        SAME_AS_7Z.append(sample)
else:
    print(f"fixtures: {SAMPLES} missing (package clamav-testfiles): its samples are left out",
          file=sys.stderr)


# An Info-ZIP Unicode Path field (0x7075): it names the entry when its
# CRC-32 is that of the header's name, and is ignored when it is not.
def unicode_path(name, header_name, unicode_name, crc_of):
    content = b"named twice\n" * 20
    field = struct.pack("<B I", 1, zlib.crc32(crc_of)) + unicode_name
    extra = struct.pack("<HH", 0x7075, len(field)) + field
    fields = (0, 0, 0x6000, 0x5A21, zlib.crc32(content), len(content), len(content),
              len(header_name))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, *fields, len(extra)) + header_name + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, *fields, len(extra), 0, 0, 0,
                          0, 0) + header_name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(content),
                      0)
    open(path(name), "wb").write(local + content + central + end)


unicode_path("unicode-path.zip", b"caf\x82.txt", "café.txt".encode(), b"caf\x82.txt")
record("unicode-path.zip", "intact", [], "sound")
unicode_path("unicode-path-stale.zip", b"caf\x82.txt", "other.txt".encode(), b"cafe.txt")
record("unicode-path-stale.zip", "intact", [], "sound")

# --- damaged archives -----------------------------------------------------
deflated = path("deflated.zip")
big = entry_offsets(deflated)[0]
edit(deflated, "flipped-byte.zip", big[1] + big[2] // 2,
     bytes([open(deflated, "rb").read()[big[1] + big[2] // 2] ^ 0x55]))
record("flipped-byte.zip", "damaged", [], "fault")

size = os.path.getsize(deflated)
for cut, label in [(big[1] + 100, "in-data"), (end_record(deflated) - 30, "in-directory"),
                   (size - 10, "in-end-record")]:
    open(path(f"truncated-{label}.zip"), "wb").write(open(deflated, "rb").read()[:cut])
    record(f"truncated-{label}.zip", "damaged", [], "fault")

eocd = end_record(deflated)
cd_offset = struct.unpack("<I", open(deflated, "rb").read()[eocd + 16:eocd + 20])[0]
edit(deflated, "wrong-directory-offset.zip", eocd + 16, struct.pack("<I", cd_offset + 7))
record("wrong-directory-offset.zip", "damaged", ["E04"], "fault")

# Local header names another file than the central directory.
edit(deflated, "local-name.zip", big[0] + 30, b"X")
record("local-name.zip", "damaged", ["E08"], "fault")

# Local header gives another compressed size than the central directory.
second = entry_offsets(deflated)[1]
edit(deflated, "local-size.zip", second[0] + 18, struct.pack("<I", second[2] + 1))
record("local-size.zip", "damaged", ["E10"], "fault")

# Both headers claim a wrong uncompressed size; the data itself is sound.
data = bytearray(open(deflated, "rb").read())
with zipfile.ZipFile(deflated) as z:
    info = z.infolist()[0]
    cd = data.find(b"PK\x01\x02")
real = info.file_size
struct.pack_into("<I", data, big[0] + 22, real + 5)
struct.pack_into("<I", data, cd + 24, real + 5)
open(path("wrong-size.zip"), "wb").write(bytes(data))
record("wrong-size.zip", "damaged", ["E14"], "fault")

# Garbage after the deflate stream, inside the entry's compressed size.
payload = b"hidden payload after the stream " * 10
raw = zlib.compressobj(9, zlib.DEFLATED, -15)
stream = raw.compress(b"visible text\n" * 200) + raw.flush()
info = zipfile.ZipInfo("carrier.txt")
info.compress_type = zipfile.ZIP_DEFLATED
content = b"visible text\n" * 200
name = info.filename.encode()
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, zlib.crc32(content),
                    len(stream) + len(payload), len(content), len(name), 0) + name
body = local + stream + payload
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21,
                      zlib.crc32(content), len(stream) + len(payload), len(content), len(name),
                      0, 0, 0, 0, 0, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(body), 0)
open(path("garbage-after-stream.zip"), "wb").write(body + central + end)
record("garbage-after-stream.zip", "damaged", ["E16"], "fault")

# Data before the archive (offsets not adjusted) and after it.
stub = b"MZ" + b"\x90" * 98
open(path("prefix.zip"), "wb").write(stub + open(deflated, "rb").read())
record("prefix.zip", "damaged", [], "fault")
open(path("trailing.zip"), "wb").write(open(deflated, "rb").read() + b"trailing junk" * 4)
record("trailing.zip", "damaged", ["W02"], "fault")

# Encrypted entry (traditional PKWARE encryption); no password is given.
work = path("enc")
os.makedirs(work, exist_ok=True)
open(os.path.join(work, "secret.txt"), "w").write("secret\n" * 50)
subprocess.run(["zip", "-q", "-P", "password", os.path.abspath(path("encrypted.zip")),
                "secret.txt"], cwd=work, check=True)
shutil.rmtree(work)
record("encrypted.zip", "damaged", ["W03"], "fault")

# Not a ZIP archive at all.
open(path("not-a-zip.zip"), "wb").write(b"This is plain text, not an archive.\n" * 20)
record("not-a-zip.zip", "damaged", ["E03"], "fault")


# Overlapping-entry bomb: each entry's data quotes the next entry's local
# header in a stored deflate block and then shares one kernel stream, so a
# few hundred kilobytes claim gigabytes, every CRC right.
def overlap_bomb(name, entries, kernel_size):
    z = ctypes.CDLL("libz.so.1")
    z.crc32_combine.restype = ctypes.c_ulong
    z.crc32_combine.argtypes = [ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long]
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = co.compress(bytes(kernel_size)) + co.flush()
    kernel_crc = zlib.crc32(bytes(kernel_size))
    names = [f"{i:04d}.bin".encode() for i in range(entries)]
    headers = [None] * entries
    comp = [0] * entries
    usize = [0] * entries
    crcs = [0] * entries
    quoted = b""  # uncompressed bytes that precede the kernel, for entry i
    tail = len(kernel)
    for i in reversed(range(entries)):
        comp[i] = tail
        usize[i] = len(quoted) + kernel_size
        crcs[i] = z.crc32_combine(zlib.crc32(quoted), kernel_crc, kernel_size)
        headers[i] = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crcs[i],
                                 comp[i], usize[i], len(names[i]), 0) + names[i]
        block = b"\x00" + struct.pack("<HH", len(headers[i]), len(headers[i]) ^ 0xFFFF)
        if i > 0:
            quoted = headers[i] + quoted
            tail += len(block) + len(headers[i])
    body = b""
    offsets = []
    for i in range(entries):
        offsets.append(len(body))
        body += headers[i]
        if i + 1 < entries:
            nxt = headers[i + 1]
            body += b"\x00" + struct.pack("<HH", len(nxt), len(nxt) ^ 0xFFFF)
    body += kernel
    central = b""
    for i in range(entries):
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crcs[i],
                               comp[i], usize[i], len(names[i]), 0, 0, 0, 0, 0,
                               offsets[i]) + names[i]
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(central), len(body), 0)
    open(path(name), "wb").write(body + central + end)


overlap_bomb("overlap-bomb.zip", 100, 50 * 1000 * 1000)
record("overlap-bomb.zip", "damaged", ["E12"], "fault")


# --- ordinary archives of Info-ZIP zip and 7-Zip ----------------------------
# Every method and form these tools write, with directories and an empty
# file: none of them may be called damaged.
def tree_files():
    files = dict(method_files())
    files["sub/nested.txt"] = b"nested\n" * 300
    return files


def write_tree(work):
    os.makedirs(os.path.join(work, "sub"), exist_ok=True)
    for n, data in tree_files().items():
        open(os.path.join(work, n), "wb").write(data)


work = path("infozip.in")
write_tree(work)
# -1 and -9 set the deflate level bits (1 and 2) in both headers.
for label, options in [("store", ["-Z", "store"]), ("deflate", []), ("deflate-1", ["-1"]),
                       ("deflate-9", ["-9"]), ("bzip2", ["-Z", "bzip2"]), ("fd", ["-fd"]),
                       ("fz", ["-fz"])]:
    subprocess.run(["zip", "-qr", *options, os.path.abspath(path(f"infozip-{label}.zip")), "."],
                   cwd=work, check=True)
    record(f"infozip-{label}.zip", "intact", [], "sound")
SAME_AS_7Z.append("infozip-deflate.zip")
# Written to a pipe, which cannot seek back: every file gets a descriptor.
with open(path("infozip-pipe.zip"), "wb") as out:
    zipper = subprocess.Popen(["zip", "-qr", "-", "."], cwd=work, stdout=subprocess.PIPE)
    shutil.copyfileobj(zipper.stdout, out)
    if zipper.wait() != 0:
        raise SystemExit("zip to a pipe failed")
record("infozip-pipe.zip", "intact", [], "sound")
shutil.rmtree(work)

work = path("7z.in")
write_tree(work)
for method in ["Deflate", "Copy", "PPMd"]:
    subprocess.run(["7z", "a", "-tzip", f"-mm={method}",
                    os.path.abspath(path(f"7z-tree-{method.lower()}.zip")), "."], cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
record("7z-tree-deflate.zip", "intact", [], "sound")
SAME_AS_7Z.append("7z-tree-deflate.zip")
record("7z-tree-copy.zip", "intact", [], "sound")
# PPMd is not expanded here: its files cannot be scanned.
record("7z-tree-ppmd.zip", "damaged", ["E17"], "sound")
# lc + lp = 4 is the most liblzma decodes; 7-Zip writes more.
for label, options in [("lc1lp3", "lc=1:lp=3"), ("lc4lp4", "lc=4:lp=4")]:
    subprocess.run(["7z", "a", "-tzip", f"-mm=LZMA:{options}",
                    os.path.abspath(path(f"7z-lzma-{label}.zip")), "."], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
record("7z-lzma-lc1lp3.zip", "intact", [], "sound")
SAME_AS_7Z.append("7z-lzma-lc1lp3.zip")
record("7z-lzma-lc4lp4.zip", "damaged", ["E17"], "sound")
shutil.rmtree(work)


# --- two readings of one entry ----------------------------------------------
# Each archive below is an intact one with one field changed, so that a
# reader that trusts the local header, or the classic end record, or the
# flag, gets other bytes or another meaning than one that trusts the other.
def central_headers(archive):
    """Offset of each central directory header, in order."""
    data = open(archive, "rb").read()
    e = end_record(archive)
    count, = struct.unpack("<H", data[e + 10:e + 12])
    offset, = struct.unpack("<I", data[e + 16:e + 20])
    if offset == 0xFFFFFFFF or count == 0xFFFF:
        z64 = data.rfind(b"PK\x06\x06")
        count, = struct.unpack("<Q", data[z64 + 32:z64 + 40])
        offset, = struct.unpack("<Q", data[z64 + 48:z64 + 56])
    out = []
    for _ in range(count):
        out.append(offset)
        n, x, c = struct.unpack("<HHH", data[offset + 28:offset + 34])
        offset += 46 + n + x + c
    return out


def changed(source, name, change, verdict="damaged", codes=(), fault="fault"):
    """A copy of `source` whose bytes `change(data)` edits in place."""
    data = bytearray(open(source, "rb").read())
    change(data)
    open(path(name), "wb").write(bytes(data))
    record(name, verdict, list(codes), fault)


def set16(data, offset, value):
    struct.pack_into("<H", data, offset, value)


def get16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def xor8(data, offset):
    data[offset] ^= 1


def add32(data, offset, n):
    struct.pack_into("<I", data, offset, struct.unpack_from("<I", data, offset)[0] + n)


def local_flags(archive, entry, change):
    """An edit of the general-purpose flags in the local header of `archive`'s
    entry number `entry`: `change` maps the old flags to the new."""
    offset = entry_offsets(archive)[entry][0] + 6
    return lambda data: set16(data, offset, change(get16(data, offset)))


def both_flags(archive, change):
    """The same edit in the first entry's local and central headers."""
    offsets = (entry_offsets(archive)[0][0] + 6, central_headers(archive)[0] + 8)
    def edit(data):
        for offset in offsets:
            set16(data, offset, change(get16(data, offset)))
    return edit


def raw_zip(name, entries, comment=b""):
    """An archive written field by field. Each entry is a dict: name, packed
    (the bytes stored), method, size, crc, flags; `local` and `central`
    override fields of one header (flags, method, crc, csize, size, extra,
    name), `descriptor` follows the data, `gap` comes before the local
    header; `made_by` (default 20: MS-DOS), `attributes` (external) and
    `comment` are the central directory's."""
    body = central = b""
    for e in entries:
        body += e.get("gap", b"")
        base = dict(flags=e.get("flags", 0), method=e["method"], crc=e["crc"],
                    csize=len(e["packed"]), size=e["size"], extra=b"", name=e["name"].encode())
        loc = {**base, **e.get("local", {})}
        cen = {**base, **e.get("central", {})}

        def fields(h):
            return (h["flags"], h["method"], 0x6000, 0x5A21, h["crc"], h["csize"], h["size"],
                    len(h["name"]), len(h["extra"]))
        note = e.get("comment", b"")
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.get("made_by", 20), 20,
                               *fields(cen), len(note), 0, 0, e.get("attributes", 0),
                               len(body)) + cen["name"] + cen["extra"] + note
        body += (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, *fields(loc)) + loc["name"] +
                 loc["extra"] + e["packed"] + e.get("descriptor", b""))
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body), len(comment))
    open(path(name), "wb").write(body + central + end + comment)


def deflate(data):
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    return co.compress(data) + co.flush()


def deflated_entry(name, data, **overrides):
    return {"name": name, "packed": deflate(data), "method": 8, "size": len(data),
            "crc": zlib.crc32(data), **overrides}


class LzmaOptions(ctypes.Structure):
    _fields_ = [("dict_size", ctypes.c_uint32), ("preset_dict", ctypes.c_void_p),
                ("preset_dict_size", ctypes.c_uint32), ("lc", ctypes.c_uint32),
                ("lp", ctypes.c_uint32), ("pb", ctypes.c_uint32), ("mode", ctypes.c_int),
                ("nice_len", ctypes.c_uint32), ("mf", ctypes.c_int), ("depth", ctypes.c_uint32),
                ("ext_flags", ctypes.c_uint32), ("ext_size_low", ctypes.c_uint32),
                ("ext_size_high", ctypes.c_uint32), ("reserved_int", ctypes.c_uint32 * 5),
                ("reserved_enum", ctypes.c_int * 4), ("reserved_ptr", ctypes.c_void_p * 2)]


class LzmaFilter(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint64), ("options", ctypes.c_void_p)]


def zip_lzma_without_end_mark(data):
    """The ZIP LZMA header and a raw LZMA1 stream without the end mark, as
    liblzma's LZMA1EXT encoder writes it (Python's lzma always writes one)."""
    lib = ctypes.CDLL("liblzma.so.5")
    options = LzmaOptions()
    if lib.lzma_lzma_preset(ctypes.byref(options), 6) != 0:
        raise SystemExit("lzma_lzma_preset failed")
    options.dict_size = 1 << 16
    options.ext_flags = 0  # no end mark
    filters = (LzmaFilter * 2)((0x4000000000000002, ctypes.cast(ctypes.byref(options),
                                                                   ctypes.c_void_p)),
                               (0xFFFFFFFFFFFFFFFF, None))
    out = ctypes.create_string_buffer(len(data) + len(data) // 2 + 1024)
    used = ctypes.c_size_t(0)
    if lib.lzma_raw_buffer_encode(filters, None, data, len(data), out, ctypes.byref(used),
                                  len(out)) != 0:
        raise SystemExit("lzma_raw_buffer_encode failed")
    lclppb = (options.pb * 5 + options.lp) * 9 + options.lc
    return (struct.pack("<BBHBI", 9, 20, 5, lclppb, options.dict_size) + out.raw[:used.value])


# Flags that decide the reading. Implode: bits 1 and 2 choose the window
# and the number of trees, so another tool expands other bytes.
TEXT = method_files()["text.txt"][:20000]
raw_zip("implode.zip", [{"name": "imploded.txt", "packed": implode_literals(TEXT), "method": 6,
                         "size": len(TEXT), "crc": zlib.crc32(TEXT)}])
record("implode.zip", "intact", [], "sound")
SAME_AS_7Z.append("implode.zip")
implode = path("implode.zip")
changed(implode, "implode-local-flags.zip", local_flags(implode, 0, lambda f: f | 0x0006),
        codes=["E24"])
if os.path.isdir(SAMPLES):
    sample = path("clam.impl.zip")
    changed(sample, "clam.impl-local-flags.zip", local_flags(sample, 0, lambda f: f | 0x0002),
            codes=["E24"])

# The same bits in a deflated entry only record the writer's level.
changed(deflated, "deflate-level-bits.zip", local_flags(deflated, 0, lambda f: f | 0x0006),
        verdict="intact", fault="sound")
# One bit in one local header each: encryption (0), strong encryption (6),
# data descriptor (3), patch data (5), UTF-8 name (11), masked header (13).
for bit, code in [(0, "E09"), (6, "E09"), (3, "E24"), (5, "E24"), (11, "E24"), (13, "E24")]:
    changed(deflated, f"local-flag-bit{bit}.zip",
            local_flags(deflated, 1, lambda f, bit=bit: f | 1 << bit), codes=[code])
# A descriptor in the central directory only: the local sizes are then read
# as given, the descriptor's place as data.
descriptor = path("descriptor.zip")
flags_at = central_headers(descriptor)[0] + 8
changed(descriptor, "central-flag-bit3.zip",
        lambda d: set16(d, flags_at, get16(d, flags_at) & ~0x0008), codes=["E24"])
# LZMA: bit 1 is the end mark.
lzma_zip = path("lzma.zip")
changed(lzma_zip, "lzma-local-end-mark-flag.zip", local_flags(lzma_zip, 0, lambda f: f & ~0x0002),
        codes=["E24"])

# Method, CRC-32 and sizes: the local header against the directory, or its
# data descriptor when bit 3 says the sizes are there.
first = entry_offsets(deflated)[0]
changed(deflated, "local-method.zip", lambda d: set16(d, first[0] + 8, 0), codes=["E09"])
changed(deflated, "local-crc.zip", lambda d: xor8(d, first[0] + 14), codes=["E10"])
changed(deflated, "local-uncompressed-size.zip", lambda d: add32(d, first[0] + 22, 1),
        codes=["E10"])
streamed = entry_offsets(descriptor)[0]
# The descriptor's CRC-32, after its signature.
changed(descriptor, "descriptor-crc.zip", lambda d: xor8(d, streamed[1] + streamed[2] + 4),
        codes=["E18"])
changed(descriptor, "descriptor-local-crc.zip",
        lambda d: struct.pack_into("<I", d, streamed[0] + 14, 0x12345678), codes=["E10"])
# Descriptors without their signature and with 8-byte sizes are both in use.
CONTENT = b"described later\n" * 300
entry = deflated_entry("later.txt", CONTENT, flags=0x0008)
unsigned = struct.pack("<III", entry["crc"], len(entry["packed"]), len(CONTENT))
raw_zip("descriptor-unsigned.zip",
        [{**entry, "local": {"crc": 0, "csize": 0, "size": 0}, "descriptor": unsigned}])
record("descriptor-unsigned.zip", "intact", [], "sound")
with open(path("descriptor-zip64.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in mixed_files().items():
            with z.open(n, "w", force_zip64=True) as f:
                f.write(data)
record("descriptor-zip64.zip", "intact", [], "sound")

# Names: a Unicode Path field in both headers must name the same file; in
# the central directory only it is common.
def unicode_field(header_name, unicode_name):
    field = struct.pack("<BI", 1, zlib.crc32(header_name)) + unicode_name
    return struct.pack("<HH", 0x7075, len(field)) + field


NAMED = b"named twice\n" * 20


def named(name, header, local_extra, central_extra, verdict, codes):
    raw_zip(name, [{"name": "", "packed": NAMED, "method": 0, "size": len(NAMED),
                    "crc": zlib.crc32(NAMED), "local": {"name": header, "extra": local_extra},
                    "central": {"name": header, "extra": central_extra}}])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")


# Each header is read by its own field: the name must come out the same.
CAFE = "café.txt".encode()
named("unicode-path-local-other.zip", b"caf\x82.txt", unicode_field(b"caf\x82.txt", b"evil.exe"),
      unicode_field(b"caf\x82.txt", CAFE), "damaged", ["E08"])
# A field in one header only agrees when it spells the name the header's
# bytes give in code page 437; naming another file it does not.
named("unicode-path-central-only.zip", b"caf\x82.txt", b"", unicode_field(b"caf\x82.txt", CAFE),
      "intact", [])
named("unicode-path-local-only.zip", b"caf\x82.txt", unicode_field(b"caf\x82.txt", CAFE), b"",
      "intact", [])
named("unicode-path-central-only-other.zip", b"caf\x82.txt", b"",
      unicode_field(b"caf\x82.txt", "caf\u00e8.txt".encode()), "damaged", ["E08"])
named("unicode-path-central-only-same.zip", b"plain.txt", b"",
      unicode_field(b"plain.txt", b"plain.txt"), "intact", [])

# The end records: a classic field must be the zip64 one or its escape.
zip64 = path("zip64.zip")
for label, offset in [("disk", 4), ("directory-disk", 6), ("entries", 10)]:
    changed(zip64, f"zip64-classic-{label}.zip",
            lambda d, offset=offset: set16(d, end_record(zip64) + offset,
                                           get16(d, end_record(zip64) + offset) + 1),
            codes=["E06"])
changed(zip64, "zip64-locator-disks.zip",
        lambda d: struct.pack_into("<I", d, end_record(zip64) - 20 + 16, 2), codes=["E21"])

# LZMA's end mark must be where bit 1 says.
raw_zip("lzma-no-end-mark.zip", [{"name": "text.txt", "packed": zip_lzma_without_end_mark(TEXT),
                                  "method": 14, "size": len(TEXT), "crc": zlib.crc32(TEXT)}])
record("lzma-no-end-mark.zip", "intact", [], "sound")
SAME_AS_7Z.append("lzma-no-end-mark.zip")
no_mark = path("lzma-no-end-mark.zip")


changed(no_mark, "lzma-no-end-mark-flagged.zip", both_flags(no_mark, lambda f: f | 0x0002),
        codes=["E15"])
changed(lzma_zip, "lzma-end-mark-unflagged.zip", both_flags(lzma_zip, lambda f: f & ~0x0002),
        codes=["E16"])
# Without the mark the declared size ends the stream: it must end there.
changed(no_mark, "lzma-no-end-mark-size-short.zip",
        lambda d: [add32(d, o, -100) for o in (entry_offsets(no_mark)[0][0] + 22,
                                                central_headers(no_mark)[0] + 24)],
        codes=["E16"])

# Directory entries: an empty deflate stream is all the data one may hold.
def directory(name, **overrides):
    raw_zip(name, [{"name": "dir/", "packed": b"", "method": 0, "size": 0, "crc": 0,
                    **overrides}, deflated_entry("dir/file.txt", b"in the directory\n" * 10)])


directory("directory-empty-deflate.zip", packed=b"\x03\x00", method=8)
record("directory-empty-deflate.zip", "intact", [], "sound")
directory("directory-crc.zip", crc=0x12345678)
record("directory-crc.zip", "damaged", ["E13"], "fault")
directory("directory-stored-data.zip", packed=b"hidden in a directory\n")
record("directory-stored-data.zip", "damaged", ["E14"], "fault")
directory("directory-deflate-data.zip", packed=b"\x03\x00" + b"hidden after the stream", method=8)
record("directory-deflate-data.zip", "damaged", ["E16"], "fault")
directory("directory-size.zip", packed=b"12345", size=5, crc=zlib.crc32(b"12345"))
record("directory-size.zip", "damaged", ["W07"], "fault")
directory("directory-method.zip", method=77)
record("directory-method.zip", "damaged", ["E17"], "fault")

# Extra fields: a block may not run past its field; fields that differ
# between the headers (timestamps in one only) are common.
STAMP = struct.pack("<HHBI", 0x5455, 5, 1, 0x6B2F2C71)
PADDED = STAMP + b"\x00\x00\x00"
OVERRUN = struct.pack("<HHBI", 0x5455, 9, 1, 0x6B2F2C71)
for name, local_extra, central_extra, verdict, codes in [
        ("extra-differ.zip", STAMP + STAMP, b"", "intact", []),
        ("extra-padded.zip", PADDED, PADDED, "intact", []),
        ("extra-overrun-local.zip", OVERRUN, STAMP, "damaged", ["E07"]),
        ("extra-overrun-central.zip", STAMP, OVERRUN, "damaged", ["E05"])]:
    raw_zip(name, [deflated_entry("stamped.txt", b"stamped\n" * 40,
                                  local={"extra": local_extra}, central={"extra": central_extra})])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")


# --- one reading of the records ----------------------------------------------
# Readers find the directory in different ways (the last end record
# signature of the file, the zip64 end record 56 bytes before its locator,
# or where the locator points), so a record signature wherever no record of
# ours stands may give one of them another directory (E25). Each damaged
# archive has an intact twin beside it.
def stored_member(name, data, offset):
    """The local header with data and the central directory header of one
    stored entry whose local header is at `offset`."""
    raw = name.encode()
    fields = (0, 0, 0x6000, 0x5A21, zlib.crc32(data), len(data), len(data), len(raw), 0)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, *fields) + raw + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, *fields, 0, 0, 0, 0,
                          offset) + raw
    return local, central


def end_of_directory(count, central_size, central_offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, central_size,
                       central_offset, len(comment)) + comment


def with_comment(name, comment_of):
    """One stored entry and an archive comment that `comment_of(offset)`
    makes, `offset` being where the comment starts."""
    local, central = stored_member("readme.txt", b"harmless\n" * 10, 0)
    start = len(local) + len(central) + 22
    comment = comment_of(start)
    open(path(name), "wb").write(local + central +
                                 end_of_directory(1, len(central), len(local), comment))


def hidden_archive(start):
    """A whole archive of one entry, `evil.txt`, meant to stand at `start`."""
    local, central = stored_member("evil.txt", b"never listed\n" * 10, start)
    return local + central + end_of_directory(1, len(central), start + len(local))


# A second end record in the comment, with its own directory there: zipfile,
# unzip and libarchive take it (the last one in the file) and extract
# evil.txt, which the end record that ends the file does not list.
with_comment("comment-end-record.zip", lambda start: hidden_archive(start) + b" (comment)")
record("comment-end-record.zip", "damaged", ["E25"], "fault")
# A local header signature in the comment is no record any reader takes.
with_comment("comment-local-signature.zip", lambda start: b"see PK\x03\x04 for the format")
record("comment-local-signature.zip", "intact", [], "sound")
# A ZIP stored inside an entry: its records are entry data, read by nobody.
inner = hidden_archive(0)
raw_zip("stored-inner-zip.zip", [{"name": "inner.zip", "packed": inner, "method": 0,
                                  "size": len(inner), "crc": zlib.crc32(inner)}])
record("stored-inner-zip.zip", "intact", [], "sound")

# Names, extra fields, file comments and bytes between entries.
MARKED = b"PK\x01\x02" + b"hidden header"
ODD_BLOCK = struct.pack("<HH", 0xCAFE, len(MARKED)) + MARKED
PLAIN_BLOCK = struct.pack("<HH", 0xCAFE, 13) + b"plain content"
NUMBER_BLOCK = struct.pack("<HHBI", 0x5455, 5, 1, 0x02014B50)
SIGNED = b"in the comment: PK\x05\x06" + bytes(18)
for name, overrides, verdict, codes in [
        ("central-extra-signature.zip", {"central": {"extra": ODD_BLOCK}}, "damaged", ["E25"]),
        ("local-extra-signature.zip", {"local": {"extra": ODD_BLOCK}}, "damaged", ["E25"]),
        ("extra-unknown-block.zip", {"local": {"extra": PLAIN_BLOCK},
                                     "central": {"extra": PLAIN_BLOCK}}, "intact", []),
        # A time of 0x02014b50 is a number in a block every reader parses.
        ("extra-number-signature.zip", {"local": {"extra": NUMBER_BLOCK},
                                        "central": {"extra": NUMBER_BLOCK}}, "intact", []),
        ("file-comment-signature.zip", {"comment": SIGNED}, "damaged", ["E25"]),
        ("file-comment.zip", {"comment": b"a plain file comment"}, "intact", []),
        ("gap-signature.zip", {"gap": MARKED}, "damaged", ["W06", "E25"])]:
    raw_zip(name, [deflated_entry("first.txt", b"first\n" * 50),
                   deflated_entry("second.txt", b"second\n" * 50, **overrides)])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")

# After the end record: zero padding up to 64 KiB (a tar writer's blocking,
# `bsdtar -cf - --format zip | cat`) is no damage; more of it, or any other
# byte, is W02, and a record signature there E25 as well.
DEFLATED = open(deflated, "rb").read()
for name, tail, verdict, codes in [
        ("trailing-zeros.zip", bytes(9382), "intact", []),
        ("trailing-zeros-64k.zip", bytes(65536), "intact", []),
        ("trailing-zeros-too-many.zip", bytes(65537), "damaged", ["W02"]),
        ("trailing-zeros-then-byte.zip", bytes(100) + b"x", "damaged", ["W02"]),
        ("trailing-signature.zip", b"PK\x05\x06 and more", "damaged", ["W02", "E25"])]:
    open(path(name), "wb").write(DEFLATED + tail)
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")

# The zip64 end record: extensible data is allowed and holds no record; a
# second zip64 end record there is what zipfile reads (56 bytes before the
# locator); the locator must follow the record it points at.
Z64 = open(zip64, "rb").read()
Z64_AT = Z64.rfind(b"PK\x06\x06")
Z64_LOCATOR = Z64.rfind(b"PK\x06\x07")


def zip64_with(name, extensible, between=b""):
    record_bytes = bytearray(Z64[Z64_AT:Z64_AT + 56])
    struct.pack_into("<Q", record_bytes, 4, 44 + len(extensible))
    open(path(name), "wb").write(Z64[:Z64_AT] + bytes(record_bytes) + extensible + between +
                                 Z64[Z64_LOCATOR:])


zip64_with("zip64-extensible.zip", b"extensible data!")
record("zip64-extensible.zip", "intact", [], "sound")
second = bytearray(Z64[Z64_AT:Z64_AT + 56])
struct.pack_into("<QQ", second, 24, 1, 1)  # another entry count
zip64_with("zip64-second-record.zip", bytes(second))
record("zip64-second-record.zip", "damaged", ["E25"], "fault")
zip64_with("zip64-locator-gap.zip", b"", between=b"\x00" * 8)
record("zip64-locator-gap.zip", "damaged", ["W09"], "fault")

# Two entries of one name: the same bytes (copies.zip, above), or one path
# once "\\" is a separator. Two names the 8-character rule makes one are
# distinct files for every reader (collision.zip, above: intact).
raw_zip("duplicate-mapped.zip", [deflated_entry("docs\\read.txt", b"one\n"),
                                 deflated_entry("docs/read.txt", b"two\n")])
record("duplicate-mapped.zip", "damaged", ["W10"], "fault")

# A directory that an MS-DOS archiver marks by its attribute (0x10) alone,
# without a trailing slash: a directory, no collision with what it holds.
# Made on Unix (host 3) the attribute byte says nothing: a file "dir" where
# a directory is needed.
for name, made_by, verdict, codes in [("dos-directory-attribute.zip", 20, "intact", []),
                                      ("unix-directory-attribute.zip", 0x0314, "damaged",
                                       ["W05"])]:
    raw_zip(name, [{"name": "dir", "packed": b"", "method": 0, "size": 0, "crc": 0,
                    "made_by": made_by, "attributes": 0x10},
                   deflated_entry("dir/file.txt", b"in the directory\n" * 10)])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")

# Data descriptors of empty entries: 8-byte sizes with a zip64 extra field
# (Python to a pipe with force_zip64); without one, the reading that ends
# at the next header; 8 other bytes after a 4-byte one stay unexplained.
with open(path("descriptor-zip64-empty.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in [("empty.txt", b""), ("full.txt", b"full\n" * 100), ("last.txt", b"")]:
            with z.open(n, "w", force_zip64=True) as f:
                f.write(data)
record("descriptor-zip64-empty.zip", "intact", [], "sound")
EMPTY = {"name": "empty.txt", "packed": b"", "method": 0, "size": 0, "crc": 0, "flags": 0x0008}
for name, descriptor, verdict, codes in [
        ("descriptor-empty-wide.zip", struct.pack("<IIQQ", 0x08074B50, 0, 0, 0), "intact", []),
        ("descriptor-empty-junk.zip", struct.pack("<IIII", 0x08074B50, 0, 0, 0) + b"JUNKJUNK",
         "damaged", ["W06"])]:
    raw_zip(name, [{**EMPTY, "descriptor": descriptor},
                   deflated_entry("after.txt", b"after\n" * 20)])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")

# With a zip64 extra field the descriptor's sizes are 8 bytes: a reader
# that follows the field reads a 4-byte one otherwise.
ZIP64_LOCAL = {"crc": 0, "csize": 0xFFFFFFFF, "size": 0xFFFFFFFF,
               "extra": struct.pack("<HHQQ", 0x0001, 16, 0, 0)}
for name, wide, verdict, codes in [("descriptor-zip64-wide.zip", True, "intact", []),
                                   ("descriptor-zip64-narrow.zip", False, "damaged", ["E18"])]:
    entry = deflated_entry("later.txt", CONTENT, flags=0x0008)
    sizes = "<IIQQ" if wide else "<IIII"
    described = struct.pack(sizes, 0x08074B50, entry["crc"], len(entry["packed"]), len(CONTENT))
    raw_zip(name, [{**entry, "local": ZIP64_LOCAL, "descriptor": described},
                   deflated_entry("after.txt", b"after\n" * 20)])
    record(name, verdict, codes, "sound" if verdict == "intact" else "fault")

# bsdtar: zip64 with empty entries, and written to a pipe (zero padding).
if shutil.which("bsdtar"):
    work = path("bsdtar.in")
    write_tree(work)
    for name, options in [("bsdtar.zip", []), ("bsdtar-zip64.zip", ["--options", "zip:zip64"])]:
        subprocess.run(["bsdtar", "-cf", os.path.abspath(path(name)), "--format", "zip",
                        *options, "."], cwd=work, check=True)
        record(name, "intact", [], "sound")
    with open(path("bsdtar-pipe.zip"), "wb") as out:
        subprocess.run(["bsdtar", "-cf", "-", "--format", "zip", "."], cwd=work, stdout=out,
                       check=True)
    record("bsdtar-pipe.zip", "intact", [], "sound")
    shutil.rmtree(work)
else:
    print("fixtures: bsdtar missing (package libarchive-tools): its archives are left out",
          file=sys.stderr)

with open(path("manifest.txt"), "w") as m:
    for line in MANIFEST:
        m.write(" ".join(line) + "\n")
with open(path("same-as-7z.txt"), "w") as m:
    for name in SAME_AS_7Z:
        m.write(name + "\n")
