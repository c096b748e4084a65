"""End-to-end: an EICAR archive under every name, file kind and fault that
once let an upload pass unscanned. After the run it is in quarantine, or it
is named in the run log with an error and on standard error and left where
it was, never in the upload directory looking clean."""
import hashlib
import io
import json
import os
import shutil
import subprocess
import zipfile

from drive import EICAR, ZEBSCAN, DriveTest


def eicar_zip(tag=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", b"looks harmless " + tag)
        z.writestr("eicar.com", EICAR)
    return buffer.getvalue()


def digests(directory):
    out = set()
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                out.add(hashlib.sha256(f.read()).hexdigest())
    return out


class HostileNameTest(DriveTest):
    NAMES = [
        "a,b.zip",
        '"quoted.zip',
        " leading blank.zip",
        "\tleading tab.zip",
        "trailing blank.zip ",
        "back\\slash.zip",
        "carriage\rreturn.zip",
        "line\nfeed.zip",
        "ctrl\x1az.zip",
        ".hidden.zip",
        "NUL.ZIP",
        "nul.zip",
        "x" * 90 + ".zip",
        "semi;colon=equals.zip",
    ]

    def test_every_hostile_name_ends_in_quarantine(self):
        self.config()
        expected = {}
        for i, name in enumerate(self.NAMES):
            data = eicar_zip(str(i).encode())
            with open(os.path.join(self.path("UP"), name), "wb") as f:
                f.write(data)
            expected[name] = hashlib.sha256(data).hexdigest()
        self.make_zip("UP/CLEAN.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        quarantined = digests(self.path("QUAR"))
        for name, digest in expected.items():
            with self.subTest(name=name):
                self.assertIn(digest, quarantined)
                self.assertFalse(os.path.exists(os.path.join(self.path("UP"), name)))
        self.assertEqual(os.listdir(self.path("UP")), ["CLEAN.ZIP"])
        log = self.log_lines()
        self.assertEqual(log[-2], f"Possible Bad or Infected Files: {len(self.NAMES)} ")
        self.assertFalse(any("error occured" in line for line in log), log)


def fresh_drive(test):
    """Empties the test's drive for the next case of a table."""
    shutil.rmtree(test.drive)
    os.makedirs(test.home)
    for d in ("UP", "QUAR"):
        os.makedirs(test.path(d))


def clean_zip(tag=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", b"harmless " + tag)
    return buffer.getvalue()


# Two names made to share one alias: their SHA-256 agree in the 16 digits.
CRAFTED = ["ZEBCOL,0FBA49DA9F442CC5.zip", "ZEBCOL,3A4FEE14CFC99BAC.zip"]


class OneDosNameTwoHostEntriesTest(DriveTest):
    """Each upload is tested, scanned and moved by its own host file, also
    where one is named like another's alias or two aliases agree; a name
    that collides with nothing keeps its alias."""

    CASES = [
        # (what, {host name: infected?}, {host name: DOS name in quarantine})
        ("a copy of another's alias, both infected",
         {"a,b.zip": True, "ab~AC239A5A70ADD19E.zip": True},
         {"a,b.zip": "ab~AC239A5A70ADD19E.zip",
          "ab~AC239A5A70ADD19E.zip": "abAC23~D88C3D28F29739D7.zip"}),
        ("the original infected, its copy clean",
         {"a,b.zip": True, "ab~AC239A5A70ADD19E.zip": False},
         {"a,b.zip": "ab~AC239A5A70ADD19E.zip"}),
        ("the original clean, its copy infected",
         {"a,b.zip": False, "ab~AC239A5A70ADD19E.zip": True},
         {"ab~AC239A5A70ADD19E.zip": "abAC23~D88C3D28F29739D7.zip"}),
        ("twin: the name of alias form alone keeps its name",
         {"ab~AC239A5A70ADD19E.zip": True}, {"ab~AC239A5A70ADD19E.zip": "ab~AC239A5A70ADD19E.zip"}),
        ("twin: the original alone keeps its alias",
         {"a,b.zip": True}, {"a,b.zip": "ab~AC239A5A70ADD19E.zip"}),
        ("two names whose aliases agree",
         {CRAFTED[0]: True, CRAFTED[1]: True},
         {CRAFTED[0]: "ZEBCOL~0D1EBB06F59289F4.zip", CRAFTED[1]: "ZEBCOL~DD6B1582FD3A01A9.zip"}),
        ("twin: one of them alone keeps its alias",
         {CRAFTED[1]: True}, {CRAFTED[1]: "ZEBCOL~251D9DE200993DF4.zip"}),
    ]

    def test_each_upload_is_acted_on_by_its_own_host_file(self):
        for what, uploads, quarantined in self.CASES:
            with self.subTest(what):
                fresh_drive(self)
                self.config()
                data = {}
                for i, (name, infected) in enumerate(uploads.items()):
                    data[name] = (eicar_zip if infected else clean_zip)(str(i).encode())
                    self.write("UP/" + name, data[name])
                events = self.path("events.jsonl")
                result = self.run_zebscan(env={"ZEBSCAN_EVENTS": events})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("QUAR"))),
                                 sorted(quarantined.values()))
                for name, copy in quarantined.items():
                    self.assertEqual(self.read("QUAR/" + copy), data[name], name)
                self.assertEqual(sorted(os.listdir(self.path("UP"))),
                                 sorted(set(uploads) - set(quarantined)))
                with open(events) as f:
                    lines = [json.loads(line) for line in f]
                archives = [e for e in lines if e["event"] == "archive"]
                self.assertEqual(sorted(e["host_path"] for e in archives),
                                 sorted(self.path("UP", name) for name in uploads))
                for e in archives:
                    bad = os.path.basename(e["host_path"]) in quarantined
                    self.assertEqual(e["verdict"], "possibly infected" if bad else "clean", e)
                self.assertFalse(any("error occured" in line for line in self.log_lines()))


class CaseVariantTest(DriveTest):
    """Uploads whose names differ in letter case alone (GAME.ZIP beside
    game.zip), or a case variant already in quarantine: every quarantined
    file keeps the bytes its name was given, so that moved_to and standard
    error name the file that holds each archive's bytes."""

    CASES = [
        # (what, uploads, earlier quarantine, {quarantine name: the upload or earlier file})
        ("two uploads", {"GAME.ZIP": b"1", "game.zip": b"2"}, {},
         {"GAME.ZIP": "GAME.ZIP", "game.zip": "game.zip"}),
        ("an earlier case variant in quarantine", {"GAME.ZIP": b"1"}, {"game.zip": b"0"},
         {"GAME.ZIP": "GAME.ZIP", "game.zip": "earlier"}),
        ("an earlier file of the same name is kept aside", {"GAME.ZIP": b"1"}, {"GAME.ZIP": b"0"},
         {"GAME.ZIP": "GAME.ZIP", "GAME.ZIP.1": "earlier"}),
    ]

    def test_each_quarantined_name_holds_the_bytes_it_was_given(self):
        for what, uploads, earlier, quarantined in self.CASES:
            with self.subTest(what):
                fresh_drive(self)
                self.config()
                data = {name: eicar_zip(tag) for name, tag in uploads.items()}
                for name, content in data.items():
                    self.write("UP/" + name, content)
                for name, tag in earlier.items():
                    data["earlier"] = eicar_zip(b"earlier " + tag)
                    self.write("QUAR/" + name, data["earlier"])
                events = self.path("events.jsonl")
                result = self.run_zebscan(env={"ZEBSCAN_EVENTS": events})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("QUAR"))), sorted(quarantined))
                for name, source in quarantined.items():
                    self.assertEqual(self.read("QUAR/" + name), data[source], name)
                with open(events) as f:
                    archives = [e for e in map(json.loads, f) if e["event"] == "archive"]
                self.assertEqual(len(archives), len(uploads))
                for e in archives:
                    with open(e["moved_to"], "rb") as f:
                        self.assertEqual(hashlib.sha256(f.read()).hexdigest(), e["sha256"], e)
                    said = f"{e['archive']} was moved to quarantine as C:\\QUAR\\" + \
                        os.path.basename(e["moved_to"]) + ":"
                    self.assertIn(said, result.stderr)
                self.assertNotIn("a new upload of the same name", result.stderr)


class TrailingDotTest(DriveTest):
    """A name ending in dots is saved as NAME.zip by a Windows client: it is
    listed by *.zip under an alias and examined like any other upload."""

    def test_names_ending_in_dots_are_listed_and_examined(self):
        self.config()
        uploads = {"T.zip.": eicar_zip(b"1"), "D.zip..": eicar_zip(b"2"), "X.zip. ": eicar_zip(b"3"),
                   "C.zip.": clean_zip(b"4"),
                   "PLAIN.zip": eicar_zip(b"5")}  # the twin without the trailing dot
        for name, data in uploads.items():
            self.write("UP/" + name, data)
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("QUAR"))),
                         ["D~A32B1EDE0E7235ED.zip", "PLAIN.zip", "T~F18131F6F78C40C3.zip",
                          "X~4DB853865F4BABE4.zip"])
        self.assertEqual(self.read("QUAR/T~F18131F6F78C40C3.zip"), uploads["T.zip."])
        self.assertEqual(os.listdir(self.path("UP")), ["C.zip."])
        log = self.log_lines()
        self.assertIn("C~0704ED012709D9A9.zip was found and listed", log)
        self.assertEqual(log[-2], "Possible Bad or Infected Files: 4 ")


class WorkDirectoryLeftoverTest(DriveTest):
    """A TEMPDIR left under the home that is no directory: a link or an
    empty file goes at start-up, anything else stops the run before any
    archive is touched; --check tells which."""

    def check(self):
        environment = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive)
        environment.setdefault("ZEBSCAN_CLAMD_CONF", "/dev/null")
        environment.pop("COMSPEC", None)
        done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                              env=environment, timeout=120)
        # The ok lines on standard output, FAILED and warning lines on standard error.
        return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")

    def test_links_and_empty_files_go_and_the_run_goes_on(self):
        cases = [
            # (what, how it is made, what standard error says; None: nothing)
            ("a link to a directory", lambda p, other: os.symlink(other, p), "a symbolic link"),
            ("a link to a file",
             lambda p, other: os.symlink(os.path.join(other, "keep.txt"), p), "a symbolic link"),
            ("an empty file", lambda p, other: open(p, "wb").close(), "an empty file"),
            ("twin: a directory with leftovers",
             lambda p, other: (os.makedirs(p), open(os.path.join(p, "old.txt"), "wb").close()),
             None),
        ]
        for what, make, said in cases:
            with self.subTest(what):
                fresh_drive(self)
                self.config()
                elsewhere = self.path("ELSEWHERE")
                os.makedirs(elsewhere)
                with open(os.path.join(elsewhere, "keep.txt"), "wb") as f:
                    f.write(b"not the run's")
                work = self.path("RUZUVI/TEMPDIR")
                make(work, elsewhere)
                self.make_zip("UP/CLEAN.ZIP", [("readme.txt", b"clean")])
                self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
                status, out = self.check()
                self.assertEqual(status, 0, out)
                self.assertIn("ok: work directory \\RUZUVI\\TEMPDIR", out)
                self.assertTrue(os.path.lexists(work))  # --check touches nothing
                result = self.run_zebscan()
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(os.listdir(self.path("UP")), ["CLEAN.ZIP"])
                self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
                self.assertFalse(os.path.lexists(work))
                if said:
                    self.assertIn(said + " at the work directory", out)
                    self.assertIn(said + " at the work directory", result.stderr)
                else:
                    self.assertNotIn("work directory", result.stderr)
                self.assertEqual(os.listdir(elsewhere), ["keep.txt"])
                with open(os.path.join(elsewhere, "keep.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"not the run's")

    def test_anything_else_stops_the_run_before_any_archive(self):
        cases = [
            ("a file of 4 bytes", lambda p: open(p, "wb").write(b"data")),
            ("a FIFO, socket or device entry", os.mkfifo),
        ]
        for what, make in cases:
            with self.subTest(what):
                fresh_drive(self)
                self.config()
                work = self.path("RUZUVI/TEMPDIR")
                make(work)
                self.make_zip("UP/CLEAN.ZIP", [("readme.txt", b"clean")])
                self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn("FAILED: work directory \\RUZUVI\\TEMPDIR", out)
                self.assertIn(what, out)
                result = self.run_zebscan()
                self.assertEqual(result.status, 255, result.stderr)
                self.assertIn("TEMPDIR is " + what, result.stderr)
                self.assertIn("remove it", result.stderr)
                self.assertIn(work, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("UP"))), ["CLEAN.ZIP", "EVIL.ZIP"])
                self.assertEqual(os.listdir(self.path("QUAR")), [])
                self.assertTrue(os.path.lexists(work))
                self.assertNotIn(b"was found and listed", self.read("RUZUVI/RUN.LOG"))


class HostileKindTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()

    def test_a_fifo_is_never_opened_and_is_reported(self):
        os.mkfifo(self.path("UP/FIFO.ZIP"))
        self.write("UP/EVIL.ZIP", eicar_zip())
        result = self.run_zebscan()  # the timeout of run_zebscan catches a hang
        self.assertEqual(result.status, 2)  # an upload was left unexamined
        self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
        self.assertTrue(os.path.exists(self.path("UP/FIFO.ZIP")))
        log = self.log_lines()
        at = log.index("FIFO.ZIP was found and listed")
        self.assertIn("*** An error occured with the above file:", " ".join(log[at:at + 4]))
        self.assertIn("FIFO.ZIP", result.stderr)

    def test_a_link_to_a_file_outside_the_drive_is_never_followed(self):
        outside = self.drive.rstrip("/") + "-outside.zip"
        # Made once: the entries carry the time of making, so a second
        # making a few seconds later would differ.
        original = eicar_zip(b"outside")
        with open(outside, "wb") as f:
            f.write(original)
        self.addCleanup(os.remove, outside)
        os.symlink(outside, self.path("UP/LINK.ZIP"))
        result = self.run_zebscan()
        self.assertEqual(result.status, 2)  # an upload was left unexamined
        self.assertNotIn(hashlib.sha256(original).hexdigest(), digests(self.path("QUAR")))
        self.assertTrue(os.path.islink(self.path("UP/LINK.ZIP")))
        self.assertIn("LINK.ZIP", result.stderr)
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), original)

    def test_a_scanner_without_a_usable_temporary_directory_still_finds_the_virus(self):
        self.write("UP/EVIL.ZIP", eicar_zip())
        for tmpdir in (self.path("no-such-dir"), "/proc"):
            with self.subTest(tmpdir=tmpdir):
                result = self.run_zebscan(env={"TMPDIR": tmpdir})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
                os.rename(self.path("QUAR/EVIL.ZIP"), self.path("UP/EVIL.ZIP"))

    def test_an_archive_too_large_for_the_work_directory_is_not_called_clean(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs as the work directory")
        work = self.path("RUZUVI/TEMPDIR")
        os.makedirs(work)
        if os.system(f"mount -t tmpfs -o size=4m tmpfs '{work}' 2>/dev/null") != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(os.system, f"umount '{work}' 2>/dev/null")
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("zeros.bin", bytes(20 * 1024 * 1024))
            z.writestr("eicar.com", EICAR)
        self.write("UP/BIG.ZIP", buffer.getvalue())
        self.make_zip("UP/LATER.ZIP", [("eicar.com", EICAR)])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("QUAR"))), ["BIG.ZIP", "LATER.ZIP"])
        self.assertIn("BIG.ZIP", result.stderr)
        self.assertEqual(os.listdir(work), [])  # the next run is not stuck with it


class OldAndNewMethodsTest(DriveTest):
    SAMPLES = "/usr/share/clamav-testfiles"

    def test_real_samples_of_every_era_are_extracted_scanned_and_left(self):
        names = ["clam.zip", "clam.d64.zip", "clam.bz2.zip", "clam.impl.zip"]
        if not all(os.path.exists(os.path.join(self.SAMPLES, n)) for n in names):
            self.skipTest("Debian's clamav-testfiles is not installed")
        self.config()
        for name in names:
            with open(os.path.join(self.SAMPLES, name), "rb") as f:
                self.write("UP/" + name.upper(), f.read())
        # The bundled signatures know only the EICAR test file: these are clean.
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("UP"))), sorted(n.upper() for n in names))
        self.assertEqual(os.listdir(self.path("QUAR")), [])
        log = self.log_lines()
        self.assertFalse(any("Errors" in line or "error occured" in line for line in log), log)
        self.assertEqual(result.stderr, "")
