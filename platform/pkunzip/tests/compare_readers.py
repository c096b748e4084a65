#!/usr/bin/env python3
"""Holds what other readers extract against what pkunzip extracts.

Usage: compare_readers.py PATH-TO-PKUNZIP

Builds the fixtures (fixtures.py) and the archives of every ZIP writer on
this machine (producers.py) in a temporary directory. Every writer's
archive must be intact (no marker from pkunzip -t) unless producers.txt
names the marker and its reason. Every archive pkunzip calls intact is
then extracted with `pkunzip -d -o -jhsr` and read by Python's zipfile,
Info-ZIP unzip, 7-Zip (`7z x`) and bsdtar; a reader that extracts a name
or bytes that pkunzip did not fails the test, since what a downloader
gets out of an archive must be what was scanned.

Names are compared after pkunzip's own mapping (docs/pkunzip.md, Names),
applied to each reader's name as text: "\\" a separator, drive, ".",
".." and empty parts dropped, the characters a DOS name cannot hold made
"_", the 8-character rule for a file's last part; each run of characters
beyond ASCII counts as one mark, since every reader writes those in a code
page of its own (the fuzz target pkunzip_differential_fuzz compares
libarchive's names byte for byte). Of two files on one path pkunzip
writes the earlier beside the later ("NAME.EXT.~1", ...), so a reader's
file may stand under either. A reader that reports an error
(a method it lacks) may extract less: its files must then begin pkunzip's.
A symbolic link a reader makes is compared by its target, which pkunzip
writes as the file's text.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = re.compile(rb"PKUNZIP: \(([WE]\d\d)\)[^\r\n]*")
DOS_FORBIDDEN = set(b'"*+,:;<=>?[]|')
READER_ENV = dict(os.environ, LC_ALL="C.UTF-8")


# --- pkunzip's name mapping, applied to a reader's name ----------------------
def map_part(part):
    if part in (b"", b".", b".."):
        return b""
    out = bytearray(ord("_") if c < 0x20 or c == 0x7F or c in DOS_FORBIDDEN else c for c in part)
    if out[0] in b". ":
        out[0] = ord("_")
    if out[-1] == ord(" "):
        out[-1] = ord("_")
    if bytes(out).split(b".")[0].upper() == b"NUL":
        out[0] = ord("_")
    return bytes(out)


def shortened(leaf):
    dot = leaf.find(b".")
    return leaf if dot < 0 or dot <= 8 else leaf[:8] + leaf[dot:]


def mapped(name, directory):
    """The path pkunzip writes for a raw name, as text ("" for none)."""
    raw = name.encode("utf-8", "surrogateescape")
    if len(raw) >= 2 and raw[1:2] == b":" and raw[:1].isalpha():
        raw = raw[2:]
    parts = [p for p in (map_part(p) for p in re.split(rb"[/\\]", raw)) if p]
    if not parts:
        parts = [] if directory else [b"_"]
    if parts and not directory:
        parts[-1] = shortened(parts[-1])
    return b"/".join(parts).decode("utf-8", "surrogateescape")


def as_text(raw):
    """A name's bytes as text: UTF-8 when it is, else the archive's CP437."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp437")


def folded(name):
    """The name with each run of characters beyond ASCII as one mark: the
    readers write such names each in a code page of their own (pkunzip the
    stored CP437 bytes, unzip ISO 8859-1 for an MS-DOS entry, 7-Zip and
    bsdtar UTF-8), and mend invalid UTF-8 each their own way."""
    return re.sub(r"[^\x00-\x7f]+", "\ufffd", name)


# --- what each program extracts ----------------------------------------------
def walk(root):
    """(kind, name, bytes) of every file, link and directory below root. A
    link's bytes are its target, less the root where a reader moved an
    absolute target below its output directory (7-Zip does)."""
    found = []
    top = root.encode()
    for directory, dirs, files in os.walk(top):
        for n in dirs + files:
            full = os.path.join(directory, n)
            name = as_text(os.path.relpath(full, top))
            mode = os.lstat(full).st_mode
            if stat.S_ISLNK(mode):
                target = os.readlink(full)
                if target.startswith(top + b"/"):
                    target = target[len(top):]
                found.append(("link", name, target))
            elif stat.S_ISDIR(mode):
                found.append(("dir", name, b""))
            else:
                with open(full, "rb") as f:
                    found.append(("file", name, f.read()))
    return found


def extracted_tree(root):
    files, dirs = {}, set()
    for kind, name, data in walk(root):
        if kind == "dir":
            dirs.add(folded(name))
        else:
            assert kind == "file", f"pkunzip made a {kind}: {name}"
            files[folded(name)] = data
    return files, dirs


def read_with_zipfile(archive, _):
    """Python's zipfile, entry by entry: (entries, complete)."""
    entries, complete = [], True
    try:
        z = zipfile.ZipFile(archive)
    except (zipfile.BadZipFile, UnicodeDecodeError, NotImplementedError, OSError):
        return [], False  # an archive zipfile cannot open gives nothing
    with z:
        for info in z.infolist():
            if info.is_dir():
                entries.append(("dir", info.filename, b""))
                continue
            data = bytearray()
            try:
                with z.open(info) as f:
                    while chunk := f.read(1 << 20):
                        data += chunk
            except (NotImplementedError, zipfile.BadZipFile, EOFError, OSError):
                complete = False
            entries.append(("file" if complete else "partial", info.filename, bytes(data)))
    return entries, complete


def extracting(command):
    def read(archive, out):
        os.makedirs(out)
        done = subprocess.run(command(archive, out), env=READER_ENV, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return walk(out), done.returncode == 0
    return read


READERS = [
    ("zipfile", None, read_with_zipfile),
    ("unzip", "unzip", extracting(lambda a, o: ["unzip", "-qq", "-o", a, "-d", o])),
    ("7z", "7z", extracting(lambda a, o: ["7z", "x", "-y", "-p", "-o" + o, a])),
    ("bsdtar", "bsdtar", extracting(lambda a, o: ["bsdtar", "-xf", a, "-C", o])),
]


def differences(entries, complete, files, dirs):
    """What a reader extracted that pkunzip did not, one line each."""
    out = []
    for kind, name, data in entries:
        # A directory and an empty file at one path hold the same bytes,
        # none: readers differ on a directory marked by its attributes alone.
        if kind == "dir":
            key = folded(mapped(name, directory=True))
            if key and key not in dirs and files.get(key) != b"":
                out.append(f"makes a directory {name!r}")
            continue
        key = folded(mapped(name, directory=False))
        if data == b"" and key in dirs:
            continue
        candidates = [key] + [f"{key}.~{n}" for n in range(1, len(files) + 1)]
        present = [files[c] for c in candidates if c in files]
        # A reader that gave up may leave the declared size in zero bytes
        # (bsdtar, for a method it lacks): zeros are no bytes of the archive.
        whole = complete and kind != "partial"
        begun = data if whole else data.rstrip(b"\0")
        if not any(p == data if whole else p.startswith(begun) for p in present):
            out.append(f"{'other bytes for' if present else 'a file'} {name!r}")
    return out


def pkunzip_command(pkunzip, env, arguments, cwd=None):
    return subprocess.run([pkunzip, *arguments], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, timeout=600)


def archives_to_compare(out):
    """The fixtures' intact archives and the writers' ones, with the markers
    each writer's archive may have (None for a fixture) and why."""
    archives = [(line.split()[0], None) for line in open(os.path.join(out, "manifest.txt"))
                if line.split()[1] == "intact"]
    for line in open(os.path.join(out, "producers", "producers.txt")):
        name, markers, reason = line.rstrip("\n").split("\t")
        allowed = set() if markers == "-" else set(markers.split(","))
        archives.append(("producers/" + name, (allowed, reason)))
    return archives


def compare(pkunzip, out, name, allowed, readers):
    """Prints one row; returns its failures."""
    env = dict(os.environ, ZEBSCAN_DRIVE_Z=out)
    dos_name = "Z:\\" + name.replace("/", "\\")
    test = pkunzip_command(pkunzip, env, ["-t", dos_name])
    markers = {m.group(1).decode() for m in MARKER.finditer(test.stdout)}
    failures = []
    if allowed is not None and markers != allowed[0]:
        lines = [m.group(0).decode(errors="replace") for m in MARKER.finditer(test.stdout)]
        expected = " ".join(sorted(allowed[0])) or "none"
        why = "" if allowed[1] == "-" else f" ({allowed[1]})"
        failures.append(f"{name}: pkunzip -t gives {' '.join(sorted(markers)) or 'none'}, "
                        f"expected {expected}{why}: " + " | ".join(lines[:3]))
    if markers:
        print(f"{name:36} {'damaged':12} {' '.join(sorted(markers))}")
        return failures
    pk_dir = os.path.join(out, name + ".pkunzip-x")
    os.makedirs(pk_dir)
    extraction = pkunzip_command(pkunzip, env, ["-d", "-o", "-jhsr", dos_name], cwd=pk_dir)
    if extraction.returncode != 0 or MARKER.search(extraction.stdout):
        return failures + [f"{name}: pkunzip -t calls it intact, its extraction does not"]
    files, dirs = extracted_tree(pk_dir)
    verdicts = []
    for reader, _, read in readers:
        entries, complete = read(os.path.join(out, name), os.path.join(out, f"{name}.{reader}-x"))
        found = differences(entries, complete, files, dirs)
        failures += [f"{name}: {reader} extracts {what} that pkunzip did not" for what in found]
        verdicts.append("MORE" if found else "same" if complete else "less")
    print(f"{name:36} {'intact':12} " + " ".join(f"{v:8}" for v in verdicts))
    return failures


def main():
    pkunzip = os.path.abspath(sys.argv[1])
    missing = [tool for _, tool, _ in READERS if tool and not shutil.which(tool)]
    for tool in missing:
        print(f"skip: {tool} not installed; that reader is left out")
    readers = [r for r in READERS if r[1] not in missing]
    failures = []
    with tempfile.TemporaryDirectory(prefix="pkunzip-readers-") as out:
        subprocess.run([sys.executable, os.path.join(HERE, "fixtures.py"), out], check=True,
                       stdout=subprocess.DEVNULL)
        # The writers' archives in a folder of their own: some names are
        # fixtures' names too.
        subprocess.run([sys.executable, os.path.join(HERE, "producers.py"),
                        os.path.join(out, "producers")], check=True)
        print(f"{'archive':36} {'pkunzip -t':12} " + " ".join(f"{r[0]:8}" for r in readers))
        print(f"{'':36} {'':12} (same: what pkunzip extracted; less: the reader failed part "
              "way; MORE: a name or bytes pkunzip did not extract)")
        for name, allowed in archives_to_compare(out):
            failures += compare(pkunzip, out, name, allowed, readers)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
