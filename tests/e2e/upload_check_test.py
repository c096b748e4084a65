"""End-to-end: `zebscan --upload PATH`, the check a board runs on each upload
as it arrives. The same examination of that one archive, with the same log
lines, quarantine and events, and an exit status that says what became of
it: 0 kept, 1 moved to quarantine, 2 not examined."""
import fcntl
import os
import time

from drive import EICAR, DriveTest, hold_open_for_writing, zip_bytes


def damaged_zip():
    """An archive whose entry's data is damaged (a CRC-32 mismatch), whole
    to its end record."""
    data = bytearray(zip_bytes([("readme.txt", b"clean text " * 50)]))
    data[40] ^= 0xFF
    return bytes(data)


class UploadCheckTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()
        self.write("UP/OTHER.ZIP", zip_bytes([("eicar.com", EICAR)]))  # never looked at

    def upload(self, path, **env):
        # A fresh upload: no settling time applies to the one the board names.
        return self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "60", **env},
                                args=["--upload", path])

    def test_the_status_says_what_became_of_the_upload(self):
        cases = [
            ("a clean upload", zip_bytes([("readme.txt", b"clean")]), 0, "UP"),
            ("an infected upload", zip_bytes([("eicar.com", EICAR)]), 1, "QUAR"),
            ("a damaged upload", damaged_zip(), 1, "QUAR"),
        ]
        for what, data, status, ends_in in cases:
            with self.subTest(what):
                self.setUp()
                self.write("UP/NEW.ZIP", data)
                result = self.upload(self.path("UP", "NEW.ZIP"))
                self.assertEqual(result.status, status, result.stderr)
                self.assertEqual(self.read(f"{ends_in}/NEW.ZIP"), data)
                self.assertTrue(os.path.exists(self.path("UP/OTHER.ZIP")))
                log = self.log_lines()
                self.assertEqual([l for l in log if l.endswith(" was found and listed")],
                                 ["NEW.ZIP was found and listed"])
                self.assertEqual(log[-2], f"Possible Bad or Infected Files: {status} ")

    def test_a_dos_path_names_the_upload_too(self):
        self.write("UP/NEW.ZIP", zip_bytes([("eicar.com", EICAR)]))
        result = self.upload("C:\\UP\\new.zip")
        self.assertEqual(result.status, 1, result.stderr)
        self.assertTrue(os.path.exists(self.path("QUAR/NEW.ZIP")))

    def test_an_upload_that_cannot_be_examined_is_status_2_and_untouched(self):
        data = zip_bytes([("eicar.com", EICAR)])
        self.write("ELSEWHERE/NEW.ZIP", data)
        self.write("UP/NEW.ZIP", data)
        # Not in the target directory (a file of the same name there is no
        # reason to examine that one instead).
        result = self.upload(self.path("ELSEWHERE", "NEW.ZIP"))
        self.assertEqual(result.status, 2, result.stderr)
        self.assertIn("is no file of the target directory", result.stderr)
        self.assertEqual(os.listdir(self.path("QUAR")), [])
        self.assertFalse(os.path.exists(self.path("RUZUVI/RUN.LOG")))
        # Still held open for writing by the uploader.
        hold_open_for_writing(self, self.path("UP/NEW.ZIP"))
        result = self.upload(self.path("UP", "NEW.ZIP"))
        self.assertEqual(result.status, 2, result.stderr)
        self.assertIn("still being written", result.stderr)
        self.assertEqual(self.read("UP/NEW.ZIP"), data)
        self.assertEqual(os.listdir(self.path("QUAR")), [])


class WaitForTheRunLogTest(DriveTest):
    """A check that finds the run log held by another run waits its turn
    (ZEBSCAN_UPLOAD_WAIT_SECONDS) instead of failing: a board calls it once."""

    def setUp(self):
        super().setUp()
        self.config()

    def hold_run_log(self):
        """The run log locked as a night's run holds it; closing the
        returned file lets go."""
        held = open(self.path("RUZUVI/RUN.LOG"), "ab")
        self.addCleanup(held.close)
        fcntl.flock(held, fcntl.LOCK_EX)
        return held

    def start_check(self, name, **env):
        return self.start_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "60", **env},
                                  args=["--upload", self.path("UP", name)])

    def test_checks_wait_for_the_night_and_each_takes_its_turn(self):
        infected = zip_bytes([("eicar.com", EICAR)])
        clean = zip_bytes([("readme.txt", b"clean")])
        self.write("UP/EVIL.ZIP", infected)
        self.write("UP/GOOD.ZIP", clean)
        held = self.hold_run_log()
        checks = [self.start_check("EVIL.ZIP"), self.start_check("GOOD.ZIP")]
        # A night's run started meanwhile still stops at once.
        night = self.run_zebscan()
        self.assertEqual(night.status, 255, night.stderr)
        self.assertIn("is held by another run", night.stderr)
        time.sleep(1.5)
        self.assertEqual([c.poll() for c in checks], [None, None])  # waiting
        held.close()
        evil, good = (self.finish_zebscan(c) for c in checks)
        self.assertEqual(evil.status, 1, evil.stderr)
        self.assertEqual(good.status, 0, good.stderr)
        self.assertEqual(self.read("QUAR/EVIL.ZIP"), infected)
        self.assertEqual(self.read("UP/GOOD.ZIP"), clean)
        log = self.log_lines()
        self.assertEqual(sorted(l for l in log if l.endswith(" was found and listed")),
                         ["EVIL.ZIP was found and listed", "GOOD.ZIP was found and listed"])
        self.assertEqual(len([l for l in log if l.startswith("ZEBScan finished on ")]), 2)

    def test_a_wait_that_runs_out_leaves_the_upload_with_status_2(self):
        data = zip_bytes([("eicar.com", EICAR)])
        self.write("UP/EVIL.ZIP", data)
        self.hold_run_log()
        began = time.monotonic()
        check = self.finish_zebscan(self.start_check("EVIL.ZIP", ZEBSCAN_UPLOAD_WAIT_SECONDS="1"))
        self.assertGreaterEqual(time.monotonic() - began, 1)
        self.assertEqual(check.status, 2, check.stderr)
        self.assertIn("was held by another run for 1 seconds (ZEBSCAN_UPLOAD_WAIT_SECONDS): "
                      "EVIL.ZIP was not examined", check.stderr)
        self.assertEqual(self.read("UP/EVIL.ZIP"), data)
        self.assertEqual(os.listdir(self.path("QUAR")), [])

    def test_a_stop_signal_ends_the_wait(self):
        self.write("UP/EVIL.ZIP", zip_bytes([("eicar.com", EICAR)]))
        self.hold_run_log()
        check = self.start_check("EVIL.ZIP")
        time.sleep(1)
        check.terminate()
        result = self.finish_zebscan(check, timeout=10)
        self.assertEqual(result.status, 143, result.stderr)
        self.assertTrue(os.path.exists(self.path("UP/EVIL.ZIP")))


class EveryFileTheBoardHandsOverTest(DriveTest):
    """A board calls its check for every upload: a file whose name is not
    *.zip is scanned as it is, never called damaged."""

    def setUp(self):
        super().setUp()
        self.config()

    def check(self, name, **env):
        return self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": "60", **env},
                                args=["--upload", self.path("UP", name)])

    def test_the_engine_judges_the_file_itself(self):
        text = b"Notes for the new release.\r\n" * 40
        cases = [
            ("a text file", "notes.txt", text, {}, 0, "UP"),
            ("the EICAR test file", "eicar.com", EICAR, {}, 1, "QUAR"),
            ("a file past the engine's limit", "big.txt", text,
             {"ZEBSCAN_SCAN_MAX_FILESIZE": "100"}, 2, "UP"),
        ]
        for what, name, data, env, status, ends_in in cases:
            with self.subTest(what):
                self.setUp()
                self.write(f"UP/{name}", data)
                result = self.check(name, **env)
                self.assertEqual(result.status, status, result.stderr)
                self.assertEqual(self.read(f"{ends_in}/{name}"), data)
                self.assertEqual(os.listdir(self.path("QUAR")), [name] if status == 1 else [])
                self.assertNotIn("damaged", result.stderr)
                log = self.log_lines()
                self.assertIn(f"{name} was found and listed", log)
                self.assertFalse([l for l in log if "had Errors" in l], log)
                if status == 1:
                    self.assertIn("-->ZEBScan detected a possible virus in eicar.com", log)
                    self.assertIn("FOUND ZEBScan.Test.EICAR", result.stderr)
                if status == 2:
                    self.assertIn("--> big.txt could not be examined and was left in the "
                                  "target directory", log)
                    self.assertIn("NOT EXAMINED", result.stderr)
                self.assertEqual(log[-2], f"Possible Bad or Infected Files: {status % 2} ")

    def test_a_night_still_takes_zip_archives_alone(self):
        self.write("UP/eicar.com", EICAR)
        self.write("UP/notes.txt", b"notes")
        result = self.run_zebscan()
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["eicar.com", "notes.txt"])
        self.assertEqual(os.listdir(self.path("QUAR")), [])


class ResumableTransferTest(DriveTest):
    """An upload cut short that changed within the settling time may still
    be resumed: the check leaves it (status 2, "incomplete") once a scan of
    its bytes found nothing; judged when it has settled."""

    def setUp(self):
        super().setUp()
        self.config()
        self.whole = zip_bytes([("data.bin", os.urandom(50000))])
        self.write("UP/PART.ZIP", self.whole[:len(self.whole) // 2])

    def check(self, settle="60"):
        return self.run_zebscan(env={"ZEBSCAN_SETTLE_SECONDS": settle},
                                args=["--upload", self.path("UP", "PART.ZIP")])

    def test_a_cut_short_upload_waits_for_its_transfer_to_resume(self):
        result = self.check()
        self.assertEqual(result.status, 2, result.stderr)
        self.assertIn("PART.ZIP (" + self.path("UP", "PART.ZIP") + ") is incomplete and was left "
                      "for its transfer to resume: it ends before its end record", result.stderr)
        self.assertIn("--> PART.ZIP is incomplete and was left for its transfer to resume",
                      self.log_lines())
        self.assertEqual(os.listdir(self.path("QUAR")), [])
        # The transfer resumes and ends: the check passes the whole archive.
        with open(self.path("UP/PART.ZIP"), "ab") as f:
            f.write(self.whole[len(self.whole) // 2:])
        result = self.check()
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read("UP/PART.ZIP"), self.whole)

    def test_a_settled_cut_short_upload_is_damaged(self):
        result = self.check(settle="0")
        self.assertEqual(result.status, 1, result.stderr)
        self.assertIn("damaged: PKUNZIP: (E03)", result.stderr)
        self.assertTrue(os.path.exists(self.path("QUAR/PART.ZIP")))

    def test_a_cut_short_upload_with_a_finding_is_moved_at_once(self):
        # Without its end record, and the test signature at its start.
        self.write("UP/PART.ZIP", EICAR + b"\r\n" + self.whole[:1000])
        result = self.check()
        self.assertEqual(result.status, 1, result.stderr)
        self.assertIn("FOUND ZEBScan.Test.EICAR", result.stderr)
        self.assertEqual(self.read("QUAR/PART.ZIP"), EICAR + b"\r\n" + self.whole[:1000])
