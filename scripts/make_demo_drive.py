#!/usr/bin/env python3
"""Makes a demo drive: a home directory with its configuration, an upload
directory with a few archives (intact, damaged, one holding the EICAR
anti-virus test file, one with long names in nested directories) and an
empty quarantine directory. scripts/demo.sh runs zebscan on it with the
bundled test signatures named by ZEBSCAN_SIGNATURES."""
import io
import os
import shutil
import sys
import zipfile

# The standard anti-virus test file, assembled here so that no scanner
# flags this script itself.
EICAR = (b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*")


def make_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)


def main(drive):
    shutil.rmtree(drive, ignore_errors=True)
    home = os.path.join(drive, "RUZUVI")
    uploads = os.path.join(drive, "UPLOADS")
    for d in (home, uploads, os.path.join(drive, "QUARANT")):
        os.makedirs(d)
    with open(os.path.join(home, "ruzuvi.cfg"), "wb") as f:
        f.write(b"C:\\UPLOADS\r\nC:\\RUZUVI\\RUZUVI.LOG\r\nC:\\QUARANT\r\nN\r\n")

    make_zip(os.path.join(uploads, "GAMES.ZIP"),
             [("readme.txt", b"A little game.\r\n" * 40), ("game.exe", os.urandom(2048))])
    make_zip(os.path.join(uploads, "DOCS.ZIP"),
             [("manual/", b""), ("manual/chapters/", b""),
              ("manual/installation.txt", b"Install it.\r\n" * 20),
              ("manual/chapters/introduction.doc", b"Intro\r\n" * 50)])
    make_zip(os.path.join(uploads, "TESTVIR.ZIP"), [("eicar.com", EICAR)])

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("data.txt", b"important data " * 200)
    damaged = bytearray(buffer.getvalue())
    damaged[60] ^= 0xFF  # a flipped byte in the compressed data
    with open(os.path.join(uploads, "BROKEN.ZIP"), "wb") as f:
        f.write(damaged)



if __name__ == "__main__":
    main(sys.argv[1])
