"""End-to-end: a verdict applies only to the bytes that were examined. An
upload swapped or written to while it is examined is examined again, one
still being written waits for the next run, the upload's own bytes outside
every entry are scanned too, and the exit status says when a run left an
upload unexamined."""
import hashlib
import io
import os
import struct
import time
import zipfile

from drive import BUILD, EICAR, DriveTest, hold_open_for_writing

ZEBCMD = os.path.join(BUILD, "libexec", "zebscan", "zebcmd")
# Found anywhere in a file, unlike the bundled EICAR signature, which must
# stand at its start: it shows what the engine sees of the upload itself.
MARKER = b"ZEBSCAN-TEST-MARKER-FOUND-IN-ANY-PLACE"


def zip_bytes(entries, comment=b"", file_comment=b"", extra=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 3, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.comment = file_comment
            info.extra = extra
            z.writestr(info, data)
        z.comment = comment
    return buffer.getvalue()


CLEAN = zip_bytes([("readme.txt", b"a clean upload")])
INFECTED = zip_bytes([("eicar.com", EICAR)])


def sha(data):
    return hashlib.sha256(data).hexdigest()


class ExaminedBytesTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()

    def swapping_interpreter(self, after, replacement):
        """An operator's interpreter that runs the bundled one, then, once,
        renames `replacement` over UP/GAME.ZIP after the first command line
        holding `after`, as an uploader with write access to the directory
        could."""
        spare = self.path("spare.zip")
        if replacement is not None:
            with open(spare, "wb") as f:
                f.write(replacement)
        script = self.path("swap.sh")
        with open(script, "w") as f:
            f.write(f"""#!/bin/sh
"{ZEBCMD}" "$@"
status=$?
case "$*" in
  *"{after}"*) [ -f "{spare}" ] && mv "{spare}" "{self.path('UP', 'GAME.ZIP')}" ;;
esac
exit $status
""")
        os.chmod(script, 0o755)
        return {"COMSPEC": script}

    def test_an_upload_swapped_during_its_examination_is_examined_again(self):
        cases = [
            ("scan ", INFECTED),        # after the scan of the clean file
            ("pkunzip -v", INFECTED),   # after the listing
            ("pkunzip -t", INFECTED),   # after the test
            ("scan ", None),            # the twin: nothing swapped
        ]
        for after, replacement in cases:
            with self.subTest(after=after, swapped=replacement is not None):
                self.setUp()
                self.write("UP/GAME.ZIP", CLEAN)
                result = self.run_zebscan(env=self.swapping_interpreter(after, replacement))
                self.assertEqual(result.status, 0, result.stderr)
                if replacement is None:
                    self.assertEqual(self.read("UP/GAME.ZIP"), CLEAN)
                    self.assertEqual(result.stderr, "")
                    continue
                self.assertEqual(os.listdir(self.path("UP")), [])
                self.assertEqual(self.read("QUAR/GAME.ZIP"), INFECTED)
                self.assertIn("GAME.ZIP (", result.stderr)
                self.assertIn("changed while it was examined and is examined again",
                              result.stderr)
                log = self.log_lines()
                self.assertIn("--> GAME.ZIP changed while it was examined and is examined again",
                              log)
                self.assertEqual(log[-2], "Possible Bad or Infected Files: 1 ")

    def test_bytes_written_between_the_quarantine_copy_and_the_delete_are_kept(self):
        # The copy holds the examined bytes; the new ones are examined anew.
        self.write("UP/GAME.ZIP", INFECTED)
        result = self.run_zebscan(env=self.swapping_interpreter("copy ", CLEAN))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read("UP/GAME.ZIP"), CLEAN)
        self.assertEqual(self.read("QUAR/GAME.ZIP"), INFECTED)
        self.assertIn("changed while it was examined and was not moved; a copy of the examined "
                      "file is in quarantine as C:\\QUAR\\GAME.ZIP", result.stderr)
        self.assertEqual(self.log_lines()[-2], "Possible Bad or Infected Files: 0 ")

    def test_an_upload_still_being_written_waits_for_the_next_run(self):
        half = INFECTED[: len(INFECTED) // 2]  # damaged as it stands
        self.write("UP/GAME.ZIP", half)
        writer = hold_open_for_writing(self, self.path("UP/GAME.ZIP"))
        # No settling time: the writer alone keeps it.
        result = self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "0"})
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read("UP/GAME.ZIP"), half)
        self.assertEqual(os.listdir(self.path("QUAR")), [])
        self.assertIn("GAME.ZIP (", result.stderr)
        self.assertIn("is still being written and was left for the next run: another process "
                      "holds it open for writing", result.stderr)
        self.assertIn("--> GAME.ZIP is still being written and was left for the next run",
                      self.log_lines())
        # The twin: the writer is done, and the next run judges the file.
        writer.kill()
        writer.wait()
        result = self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "0"})
        self.assertEqual(self.read("QUAR/GAME.ZIP"), half)
        self.assertEqual(os.listdir(self.path("UP")), [])

    def test_an_upload_modified_within_the_settling_time_waits(self):
        # Its modification time set back an hour, as a writer may set it:
        # the change time, which no writer can set, is what counts then.
        self.write("UP/GAME.ZIP", INFECTED)
        then = time.time() - 3600
        os.utime(self.path("UP/GAME.ZIP"), (then, then))
        written = time.time()
        for examined in (False, True):
            with self.subTest(examined=examined):
                if examined:
                    time.sleep(max(0.0, written + 2.2 - time.time()))
                result = self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "2"})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(os.path.exists(self.path("QUAR/GAME.ZIP")), examined)
                self.assertEqual(os.path.exists(self.path("UP/GAME.ZIP")), not examined)
                if not examined:
                    self.assertIn("modified less than 2 seconds ago", result.stderr)

    def test_bytes_outside_every_entry_are_scanned_in_the_upload_itself(self):
        database = self.path("marker.ndb")
        with open(database, "w") as f:
            f.write(f"ZEBScan.Test.Marker:0:*:{MARKER.hex()}\n")
        extra = struct.pack("<HH", 0x6A6A, len(MARKER)) + MARKER
        harmless_extra = struct.pack("<HH", 0x6A6A, 8) + b"harmless"
        cases = [
            ("archive comment", dict(comment=MARKER), dict(comment=b"harmless")),
            ("file comment", dict(file_comment=MARKER), dict(file_comment=b"harmless")),
            ("extra field", dict(extra=extra), dict(extra=harmless_extra)),
        ]
        entries = [("readme.txt", b"a clean text " * 20)]
        for where, infected, twin in cases:
            with self.subTest(where=where):
                self.setUp()
                bad, good = zip_bytes(entries, **infected), zip_bytes(entries, **twin)
                self.write("UP/BAD.ZIP", bad)
                self.write("UP/GOOD.ZIP", good)
                result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": database})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(os.listdir(self.path("QUAR")), ["BAD.ZIP"])
                self.assertEqual(os.listdir(self.path("UP")), ["GOOD.ZIP"])
                log = "\r\n".join(self.log_lines())
                self.assertIn("ZEBScan.Test.Marker", log)

    def test_the_exit_status_says_when_an_upload_was_left_unexamined(self):
        # A list file that cannot be written (here a directory in its place;
        # a full disk does the same) leaves every upload unexamined.
        self.write("UP/GAME.ZIP", CLEAN)
        then = time.time() - 3600  # uploaded before the run, not during its listing
        os.utime(self.path("UP/GAME.ZIP"), (then, then))
        os.makedirs(self.path("RUZUVI/ruzuvi.ls0"))
        result = self.run_zebscan()
        self.assertEqual(result.status, 2, result.stderr)
        self.assertIn("the archive list names 0 of the 1 archives in C:\\UP", result.stderr)
        # The twin: the list is written, and the same upload passes.
        os.rmdir(self.path("RUZUVI/ruzuvi.ls0"))
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        # An infected upload that cannot be moved stays, and says so.
        self.write("UP/EVIL.ZIP", INFECTED)
        os.rmdir(self.path("QUAR"))
        result = self.run_zebscan()
        self.assertEqual(result.status, 2, result.stderr)
        self.assertEqual(self.read("UP/EVIL.ZIP"), INFECTED)
