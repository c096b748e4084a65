#!/usr/bin/env python3
"""Builds clean archives with every ZIP writer this machine has.

Usage: producers.py OUTDIR

Each archive holds the same small tree (a text, random bytes, runs, an
empty file, a nested file, a directory), written by Info-ZIP zip with its
options, 7-Zip, Python's zipfile, bsdtar, OpenJDK's jar, Perl's
IO::Compress::Zip, Go's archive/zip. Every one is valid, so pkunzip -t
must call it intact. OUTDIR/producers.txt has one line per archive:

    NAME  MARKERS  REASON

MARKERS is "-" (intact), or the markers pkunzip gives by a deliberate
policy, with REASON saying which (docs/pkunzip.md). A writer that is
missing is named on standard output with "skip:" and leaves its rows out.
"""
import io
import os
import shutil
import subprocess
import sys
import zipfile

OUT = os.path.abspath(sys.argv[1])
os.makedirs(OUT, exist_ok=True)
ROWS = []


def path(name):
    return os.path.join(OUT, name)


def tree_files():
    text = "".join(f"{i:05d} the quick brown fox, {i * i % 977} lazy dogs\n" for i in range(3000))
    rnd = bytes((i * 2654435761 >> 13) & 0xFF for i in range(20000))
    runs = b"".join(bytes([i % 251]) * (i % 300) for i in range(400))
    return {"text.txt": text.encode(), "random.bin": rnd, "runs.bin": runs, "empty.txt": b"",
            "sub/nested.txt": b"nested\n" * 300}


TREE = path("producers.in")
os.makedirs(os.path.join(TREE, "sub"), exist_ok=True)
os.makedirs(os.path.join(TREE, "emptydir"), exist_ok=True)
for n, data in tree_files().items():
    with open(os.path.join(TREE, n), "wb") as f:
        f.write(data)
# Members in a fixed order, so that every writer sees the same list.
MEMBERS = ["text.txt", "random.bin", "runs.bin", "empty.txt", "sub", "emptydir"]


def row(name, markers="-", reason="-"):
    ROWS.append((name, markers, reason))


def have(tool, why=""):
    if shutil.which(tool):
        return True
    print(f"skip: {tool} not installed{why}; its rows are left out")
    return False


def run(command, **kwargs):
    return subprocess.run(command, cwd=TREE, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, **kwargs).stdout


# --- Info-ZIP zip ----------------------------------------------------------
for label, options in [("0", ["-0"]), ("9", ["-9"]), ("bzip2", ["-Z", "bzip2"]), ("fd", ["-fd"]),
                       ("D", ["-D"]), ("X", ["-X"]), ("fz", ["-fz"])]:
    run(["zip", "-qr", *options, path(f"zip-{label}.zip"), *MEMBERS])
    row(f"zip-{label}.zip")
# -y stores a symbolic link as a link; pkunzip writes the link's text.
os.symlink("text.txt", os.path.join(TREE, "link"))
run(["zip", "-qry", path("zip-y.zip"), *MEMBERS, "link"])
os.remove(os.path.join(TREE, "link"))
row("zip-y.zip")
# Written to a pipe (data descriptors), and one file from standard input.
with open(path("zip-pipe.zip"), "wb") as f:
    f.write(run(["zip", "-qr", "-", *MEMBERS]))
row("zip-pipe.zip")
with open(path("zip-stdin.zip"), "wb") as f:
    f.write(run(["zip", "-q", "-", "-"], input=tree_files()["text.txt"]))
row("zip-stdin.zip")
# A self-extractor: a stub before the archive, offsets adjusted (-A).
with open(path("zip-sfx.zip"), "wb") as f:
    f.write(b"#!/bin/sh\necho a self-extracting stub\nexit 0\n")
    with open(path("zip-9.zip"), "rb") as archive:
        f.write(archive.read())
run(["zip", "-qA", path("zip-sfx.zip")])
row("zip-sfx.zip", "W01", "bytes before the first entry are a warning")

# --- 7-Zip -------------------------------------------------------------------
for label, options in [("deflate", ["-mm=Deflate"]), ("deflate64", ["-mm=Deflate64"]),
                       ("bzip2", ["-mm=BZip2"]), ("lzma", ["-mm=LZMA"]), ("mx0", ["-mx0"])]:
    run(["7z", "a", "-tzip", *options, path(f"7z-{label}.zip"), *MEMBERS])
    row(f"7z-{label}.zip")


# --- Python's zipfile --------------------------------------------------------
class Pipe(io.RawIOBase):
    """A stream that cannot seek back: zipfile writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def python_zip(name, method, pipe=False, force_zip64=False):
    with open(path(name), "wb") as raw:
        with zipfile.ZipFile(Pipe(raw) if pipe else raw, "w", method) as z:
            z.mkdir("emptydir") if hasattr(z, "mkdir") else z.writestr("emptydir/", b"")
            for n, data in tree_files().items():
                with z.open(n, "w", force_zip64=force_zip64) as f:
                    f.write(data)
    row(name)


python_zip("python-stored.zip", zipfile.ZIP_STORED)
python_zip("python-deflated.zip", zipfile.ZIP_DEFLATED)
python_zip("python-bzip2.zip", zipfile.ZIP_BZIP2)
python_zip("python-lzma.zip", zipfile.ZIP_LZMA)
python_zip("python-pipe.zip", zipfile.ZIP_DEFLATED, pipe=True)
python_zip("python-zip64.zip", zipfile.ZIP_DEFLATED, force_zip64=True)
python_zip("python-pipe-zip64.zip", zipfile.ZIP_DEFLATED, pipe=True, force_zip64=True)

# --- bsdtar (libarchive) -----------------------------------------------------
if have("bsdtar", " (libarchive-tools)"):
    for label, options in [("deflate", []), ("store", ["--options", "zip:compression=store"]),
                           ("zip64", ["--options", "zip:zip64"])]:
        run(["bsdtar", "-c", "--format", "zip", *options, "-f", path(f"bsdtar-{label}.zip"),
             *MEMBERS])
        row(f"bsdtar-{label}.zip")
    # To standard output, which bsdtar fills up to its block size.
    with open(path("bsdtar-pipe.zip"), "wb") as f:
        f.write(run(["bsdtar", "-c", "--format", "zip", "-f", "-", *MEMBERS]))
    row("bsdtar-pipe.zip")

# --- OpenJDK jar -------------------------------------------------------------
if have("jar", " (a JDK)"):
    for label, options in [("default", "cf"), ("stored", "cf0"), ("no-manifest", "cfM")]:
        run(["jar", options, path(f"jar-{label}.zip"), *MEMBERS])
        row(f"jar-{label}.zip")

# --- Perl, IO::Compress::Zip (core perl) -------------------------------------
PERL = r"""
use strict;
use IO::Compress::Zip qw(:all);
my ($out, $method, $zip64, $stream) = @ARGV;
my @files = ("text.txt", "random.bin", "runs.bin", "empty.txt", "sub/nested.txt");
my $z = IO::Compress::Zip->new($out, Name => shift @files, Method => $method, Zip64 => $zip64,
                               Stream => $stream, CanonicalName => 1, BinModeIn => 1)
    or die $ZipError;
open(my $in, "<:raw", "text.txt") or die; local $/; $z->print(<$in>); close $in;
for my $f (@files) {
    $z->newStream(Name => $f, Method => $method, Zip64 => $zip64, Stream => $stream,
                  CanonicalName => 1) or die $ZipError;
    open(my $fh, "<:raw", $f) or die; $z->print(<$fh>); close $fh;
}
$z->close() or die $ZipError;
"""
if have("perl"):
    for label, method, zip64, stream in [("deflate", 8, 0, 0), ("store", 0, 0, 0),
                                         ("bzip2", 12, 0, 0), ("stream", 8, 0, 1),
                                         ("zip64", 8, 1, 0), ("stream-zip64", 8, 1, 1)]:
        run(["perl", "-e", PERL, path(f"perl-{label}.zip"), str(method), str(zip64), str(stream)])
        row(f"perl-{label}.zip")

# --- Go, archive/zip -----------------------------------------------------------
GO = """package main

import (
	"archive/zip"
	"io"
	"os"
	"path/filepath"
)

func main() {
	out, err := os.Create(os.Args[1])
	if err != nil {
		panic(err)
	}
	w := zip.NewWriter(out)
	for _, name := range []string{"text.txt", "random.bin", "runs.bin", "empty.txt", "sub/nested.txt"} {
		f, err := w.Create(name)
		if err != nil {
			panic(err)
		}
		in, err := os.Open(filepath.FromSlash(name))
		if err != nil {
			panic(err)
		}
		if _, err := io.Copy(f, in); err != nil {
			panic(err)
		}
		in.Close()
	}
	if _, err := w.Create("emptydir/"); err != nil {
		panic(err)
	}
	if err := w.Close(); err != nil {
		panic(err)
	}
	out.Close()
}
"""
if have("go", " (golang-go)"):
    source = path("producers-go.go")
    with open(source, "w") as f:
        f.write(GO)
    gocache = path("producers-go-cache")
    run(["go", "run", source, path("go.zip")],
        env=dict(os.environ, GOCACHE=gocache, GOPATH=gocache, GO111MODULE="off"))
    shutil.rmtree(gocache, ignore_errors=True)
    os.remove(source)
    row("go.zip")

# --- node ----------------------------------------------------------------------
# Node's own modules have deflate and CRC-32 but no ZIP writer: a ZIP made
# with node needs a package from npm, which the tests do not fetch.
print("skip: node has no ZIP writer of its own (only npm packages); no node rows")

shutil.rmtree(TREE)
with open(path("producers.txt"), "w") as f:
    for name, markers, reason in ROWS:
        f.write(f"{name}\t{markers}\t{reason}\n")
