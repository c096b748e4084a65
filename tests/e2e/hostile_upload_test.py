"""End-to-end: an EICAR archive under every name, file kind and fault that
once let an upload pass unscanned. After the run it is in quarantine, or it
is named in the run log with an error and on standard error and left where
it was, never in the upload directory looking clean."""
import hashlib
import io
import os
import zipfile

from drive import EICAR, DriveTest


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
