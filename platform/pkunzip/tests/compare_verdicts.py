#!/usr/bin/env python3
"""Compares the verdict of pkunzip -t with Info-ZIP unzip -t and 7z t.

Usage: compare_verdicts.py PATH-TO-PKUNZIP

Builds the fixtures (fixtures.py) in a temporary directory, tests each with
all three programs and prints a table. It fails when pkunzip's verdict is
not the one the manifest expects, or when the verdicts differ from the
other two programs in a way not listed in DELIBERATE below (each of those
is explained in docs/pkunzip.md). The goal: damaged whenever either of the
others finds a real fault, intact otherwise. An unzip that does not know a
method (status 81) gives no verdict. For the archives the fixtures name in
same-as-7z.txt, the files pkunzip extracts must be those of `7z x`.
"""
import filecmp
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = re.compile(rb"PKUNZIP: \([WE](0[1-9]|1[0-9]|2[0-6])\)")
UNZIP_UNSUPPORTED = 81

# Fixtures where pkunzip deliberately disagrees with what the other two
# programs say together: name -> reason.
DELIBERATE = {
    "trailing.zip": "bytes after the archive are reported as a warning",
    "empty-archive.zip": "unzip warns that the archive is empty; an empty archive is sound",
    "7z-tree-ppmd.zip": "PPMd is not expanded here, and a file not extracted is not scanned",
    "7z-lzma-lc4lp4.zip": "liblzma does not decode LZMA with lc + lp above 4",
    "descriptor-crc.zip": "a streaming reader takes the data descriptor's CRC-32",
    "descriptor-local-crc.zip": "a streaming reader takes the local header's CRC-32",
    "directory-deflate-data.zip": "bytes after a directory's empty stream are never extracted",
    "directory-size.zip": "a directory's data is never extracted, so never scanned",
    "directory-method.zip": "a directory in a method nothing here reads",
    "extra-overrun-central.zip": "a reader that walks the blocks otherwise finds other fields",
    "copies.zip": "which of two entries of one name a reader extracts is not fixed",
    "duplicate-mapped.zip": "which of two entries of one path a reader extracts is not fixed",
    "unicode-path-central-only.zip": "unzip warns of the local name's bytes; both spell one name",
    "unicode-path-local-only.zip": "unzip warns of the local name's bytes; both spell one name",
    "comment-end-record.zip": "zipfile, unzip and libarchive extract the comment's archive",
    "central-extra-signature.zip": "a record signature where a reader may take a record",
    "local-extra-signature.zip": "a record signature where a reader may take a record",
    "file-comment-signature.zip": "a record signature where a reader may take a record",
    "zip64-second-record.zip": "zipfile reads the zip64 end record before the locator",
    "gap-signature.zip": "bytes between entries could hide data no scan looks at",
    "descriptor-zip64-narrow.zip": "a reader that follows the zip64 field reads 8-byte sizes",
    "descriptor-empty-junk.zip": "bytes between entries could hide data no scan looks at",
    "trailing-zeros-too-many.zip": "bytes after the archive are reported as a warning",
    "trailing-zeros-then-byte.zip": "bytes after the archive are reported as a warning",
    "trailing-signature.zip": "a backward search for the end record finds this one first",
    "unix-directory-attribute.zip": "a file where a directory is needed is not extracted",
}


def run(command):
    started = time.monotonic()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=600)
    return result, time.monotonic() - started


def same_tree(a, b):
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_tree(os.path.join(a, d), os.path.join(b, d)) for d in compared.common_dirs)


def extraction_differences(pkunzip, out, name, env):
    seven_dir = os.path.join(out, name + ".7z-x")
    pk_dir = os.path.join(out, name + ".pkunzip-x")
    os.makedirs(pk_dir)
    seven = subprocess.run(["7z", "x", "-y", "-o" + seven_dir, os.path.join(out, name)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    pk = subprocess.run([pkunzip, "-d", "-o", "-jhsr", "Z:\\" + name], cwd=pk_dir, env=env,
                        stdout=subprocess.PIPE)
    if seven.returncode != 0:
        return [f"{name}: 7z x fails"]
    if pk.returncode != 0 or MARKER.search(pk.stdout):
        return [f"{name}: pkunzip extraction reports problems"]
    if not same_tree(seven_dir, pk_dir):
        return [f"{name}: extracted files differ from those of 7z x"]
    print(f"{name:34} extracted as 7z x does")
    return []


def main():
    pkunzip = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="pkunzip-verdicts-") as out:
        subprocess.run([sys.executable, os.path.join(HERE, "fixtures.py"), out], check=True)
        manifest = [line.split() for line in open(os.path.join(out, "manifest.txt"))]
        env = dict(os.environ, ZEBSCAN_DRIVE_Z=out)
        print(f"{'fixture':34} {'unzip':>6} {'7z':>6}  {'pkunzip':8} {'seconds':>7}  markers")
        for name, verdict, codes, fault in manifest:
            archive = os.path.join(out, name)
            unzip, _ = run(["unzip", "-tqq", archive])
            seven, _ = run(["7z", "t", "-p", archive])
            started = time.monotonic()
            pk = subprocess.run([pkunzip, "-t", "Z:\\" + name], env=env, stdout=subprocess.PIPE,
                                timeout=600)
            seconds = time.monotonic() - started
            markers = sorted({m.group(0)[10:13].decode() for m in MARKER.finditer(pk.stdout)})
            damaged = bool(markers)
            others = unzip.returncode not in (0, UNZIP_UNSUPPORTED) or seven.returncode != 0
            print(f"{name:34} {unzip.returncode:6} {seven.returncode:6}  "
                  f"{'damaged' if damaged else 'intact':8} {seconds:7.3f}  {' '.join(markers)}")
            if damaged != (verdict == "damaged"):
                failures.append(f"{name}: pkunzip says {'damaged' if damaged else 'intact'}")
            for code in ([] if codes == "-" else codes.split(",")):
                if code not in markers:
                    failures.append(f"{name}: marker {code} missing")
            if damaged != others and name not in DELIBERATE:
                failures.append(f"{name}: differs from unzip/7z without a documented reason")
        for name in open(os.path.join(out, "same-as-7z.txt")).read().split():
            failures += extraction_differences(pkunzip, out, name, env)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
