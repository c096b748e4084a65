#!/usr/bin/env python3
"""Compares the verdict of pkunzip -t with Info-ZIP unzip -t and 7z t.

Usage: compare_verdicts.py PATH-TO-PKUNZIP

Builds the fixtures (fixtures.py) in a temporary directory, tests each with
all three programs and prints a table. It fails when pkunzip's verdict is
not the one the manifest expects, or when the verdicts differ from the
other two programs in a way not listed in DELIBERATE below (each of those
is explained in docs/pkunzip.md). The goal: damaged whenever either of the
others finds a real fault, intact otherwise.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = re.compile(rb"PKUNZIP: \([WE](0[1-9]|1[0-9]|2[0-6])\)")

# Fixtures where pkunzip deliberately disagrees with what the other two
# programs say together: name -> reason.
DELIBERATE = {
    "trailing.zip": "bytes after the archive are reported as a warning",
    "empty-archive.zip": "unzip warns that the archive is empty; an empty archive is sound",
    "lzma.zip": "method 14 cannot be expanded here (7z can): it could not be scanned",
}


def run(command):
    started = time.monotonic()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=600)
    return result, time.monotonic() - started


def main():
    pkunzip = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="pkunzip-verdicts-") as out:
        subprocess.run([sys.executable, os.path.join(HERE, "fixtures.py"), out], check=True)
        manifest = [line.split() for line in open(os.path.join(out, "manifest.txt"))]
        env = dict(os.environ, ZEBSCAN_DRIVE_Z=out)
        print(f"{'fixture':30} {'unzip':>6} {'7z':>6}  {'pkunzip':8} {'seconds':>7}  markers")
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
            others = unzip.returncode != 0 or seven.returncode != 0
            print(f"{name:30} {unzip.returncode:6} {seven.returncode:6}  "
                  f"{'damaged' if damaged else 'intact':8} {seconds:7.3f}  {' '.join(markers)}")
            if damaged != (verdict == "damaged"):
                failures.append(f"{name}: pkunzip says {'damaged' if damaged else 'intact'}")
            for code in ([] if codes == "-" else codes.split(",")):
                if code not in markers:
                    failures.append(f"{name}: marker {code} missing")
            if damaged != others and name not in DELIBERATE:
                failures.append(f"{name}: differs from unzip/7z without a documented reason")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
