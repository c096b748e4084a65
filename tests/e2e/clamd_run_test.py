"""End-to-end: whole runs against a real clamd started by the test. A clamd
that would pass what it cannot examine is refused before any archive; one
that reports it is used; one that stops answering in the middle of a run
ends the run's asking in bounded time, leaving the archives after it for
the next run."""
import io
import os
import shutil
import subprocess
import time
import unittest
import zipfile

import real_clamd
from drive import EICAR, ZEBSCAN, DriveTest


def inner_zip(directory, entries, password=None):
    """A ZIP of `entries` (name, data) made by Info-ZIP zip, encrypted with
    `password` when given."""
    work = os.path.join(directory, "inner-" + entries[0][0])
    os.makedirs(work)
    for name, data in entries:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    command = (["zip", "-q"] + (["-P", password] if password else []) + ["inner.zip"] +
               [name for name, _ in entries])
    subprocess.run(command, cwd=work, check=True)
    with open(os.path.join(work, "inner.zip"), "rb") as f:
        return f.read()


@unittest.skipUnless(real_clamd.installed(), real_clamd.NO_CLAMD)
@unittest.skipUnless(shutil.which("zip"), "Info-ZIP zip is not installed")
class RealClamdRunTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()
        self.clamds = []

    def tearDown(self):
        for clamd in self.clamds:
            clamd.stop()
        super().tearDown()

    def clamd(self, name, settings=real_clamd.ALERTS):
        clamd = real_clamd.RealClamd(self.path(name), settings)
        self.clamds.append(clamd)
        return clamd

    def hidden_viruses(self):
        """An encrypted ZIP holding the EICAR file, and the EICAR file in a ZIP
        after 2 MB that fill clamd's MaxScanSize (1M), each inside an upload."""
        encrypted = inner_zip(self.drive, [("eicar.com", EICAR)], password="secret")
        large = inner_zip(self.drive, [("big.bin", b"\0" * (2 << 20)), ("eicar.com", EICAR)])
        self.make_zip("UP/CRYPT.ZIP", [("readme.txt", b"hello"), ("inner.zip", encrypted)])
        self.make_zip("UP/LARGE.ZIP", [("readme.txt", b"hello"), ("inner.zip", large)])

    def test_a_clamd_with_debians_defaults_is_refused_before_any_archive(self):
        self.hidden_viruses()
        clamd = self.clamd("defaults", "MaxScanSize 1M\n")
        for what, env, said in [
                ("found through its clamd.conf", {"ZEBSCAN_CLAMD_CONF": clamd.conf,
                                                  "ZEBSCAN_SIGNATURES": ""},
                 f"add AlertExceedsMax yes and AlertEncryptedArchive yes to {clamd.conf}"),
                ("named without a conf", {"ZEBSCAN_CLAMD": clamd.socket},
                 "an encrypted ZIP came back as OK"),
        ]:
            with self.subTest(what):
                result = self.run_zebscan(env=env)
                self.assertEqual(result.status, 255, result.stderr)
                self.assertIn(said, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("UP"))), ["CRYPT.ZIP", "LARGE.ZIP"])
                self.assertEqual(os.listdir(self.path("QUAR")), [])

    def test_a_clamd_that_reports_what_it_cannot_examine_is_used(self):
        self.hidden_viruses()
        self.make_zip("UP/CLEAN.ZIP", [("readme.txt", b"hello")])
        clamd = self.clamd("alerting", real_clamd.ALERTS + "MaxScanSize 1M\n")
        # Quoted values and blanks, as clamd reads them, with a later line of
        # an option that clamd reads but does not use.
        quoted = self.clamd("quoted", '  AlertExceedsMax\t"yes"  \nAlertEncryptedArchive "yes"\n'
                                      'MaxScanSize "1M"\nMaxScanSize 400M\n')
        for what, env in [("through its clamd.conf", {"ZEBSCAN_CLAMD_CONF": clamd.conf,
                                                      "ZEBSCAN_SIGNATURES": ""}),
                          ("named, probed", {"ZEBSCAN_CLAMD": clamd.socket}),
                          ("through a clamd.conf with quotes", {"ZEBSCAN_CLAMD_CONF": quoted.conf,
                                                                "ZEBSCAN_SIGNATURES": ""})]:
            with self.subTest(what):
                for name in os.listdir(self.path("QUAR")):
                    os.rename(self.path("QUAR", name), self.path("UP", name))
                result = self.run_zebscan(env=env)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.path("QUAR"))), ["CRYPT.ZIP", "LARGE.ZIP"])
                self.assertEqual(os.listdir(self.path("UP")), ["CLEAN.ZIP"])
                self.assertIn("CRYPT.ZIP was moved to quarantine", result.stderr)
                self.assertIn("Heuristics.Encrypted.Zip", result.stderr)
                self.assertIn("NOT EXAMINED beyond clamd's limit MaxScanSize", result.stderr)

    def test_check_says_what_the_clamd_reports_and_warns_of_a_dead_address(self):
        clamd = self.clamd("alerting", real_clamd.ALERTS + "MaxFileSize 1M\n")
        dead = self.path("nobody.sock")
        env = self.environment_for_check({"ZEBSCAN_CLAMD": dead + "," + clamd.socket,
                                          "ZEBSCAN_CLAMD_CONF": clamd.conf})
        done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive, env=env)
        out = done.stdout.decode()
        self.assertEqual(done.returncode, 0, out + done.stderr.decode())
        self.assertIn(f"clamd at {clamd.socket} reports what it cannot examine", out)
        self.assertIn("its limits: MaxFileSize 1M, MaxScanSize 400M", out)
        self.assertIn(f"warning: cannot reach clamd at {dead}", done.stderr.decode())

    def environment_for_check(self, env):
        environment = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive)
        environment.pop("ZEBSCAN_SIGNATURES", None)
        environment.update(env)
        return environment

    def test_a_dead_first_address_is_one_warning_for_the_whole_run(self):
        for name in ("A.ZIP", "B.ZIP", "C.ZIP"):
            self.make_zip("UP/" + name, [("readme.txt", b"hello")])
        clamd = self.clamd("alerting")
        dead = self.path("nobody.sock")
        result = self.run_zebscan(env={"ZEBSCAN_CLAMD": dead + "," + clamd.socket})
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr,
                         f"zebscan: cannot reach clamd at {dead}: No such file or directory; "
                         f"the scans go to clamd at {clamd.socket} instead: start that clamd or "
                         "take it out of ZEBSCAN_CLAMD\n")

    def start_at_the_pause(self, env):
        """zebscan with A.ZIP (the EICAR file) first, waiting at the pause after
        its scan; returns the process."""
        self.config(pause="Y")
        self.make_zip("UP/A.ZIP", [("eicar.com", EICAR)])
        environment = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive, **env)
        environment.pop("COMSPEC", None)
        child = subprocess.Popen([ZEBSCAN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, cwd=self.drive, env=environment)
        deadline = time.time() + 60
        report = self.path("RUZUVI/zebvscn.1")
        while time.time() < deadline:
            if os.path.exists(report) and b"End of report" in self.read("RUZUVI/zebvscn.1"):
                return child
            time.sleep(0.05)
        child.kill()
        self.fail("the run did not reach its pause")

    def test_a_failover_during_the_run_is_one_warning(self):
        for name in ("B.ZIP", "C.ZIP", "D.ZIP"):
            self.make_zip("UP/" + name, [("readme.txt", b"hello " + name.encode())])
        first, second = self.clamd("first"), self.clamd("second")
        child = self.start_at_the_pause({"ZEBSCAN_CLAMD": first.socket + "," + second.socket})
        first.stop()
        _, stderr = child.communicate(b"\n", timeout=120)
        stderr = stderr.decode()
        self.assertEqual(child.returncode, 0, stderr)
        self.assertEqual(os.listdir(self.path("QUAR")), ["A.ZIP"])
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["B.ZIP", "C.ZIP", "D.ZIP"])
        warning = (f"zebscan: clamd at {first.socket} stopped answering during the run; the scans "
                   f"go to clamd at {second.socket} instead: start that clamd again\n")
        self.assertEqual(stderr.count(warning), 1, stderr)

    def test_a_clamd_stopped_in_the_middle_ends_the_run_in_bounded_time(self):
        for name in ("B.ZIP", "C.ZIP", "D.ZIP"):
            self.make_zip("UP/" + name, [("readme.txt", b"hello " + name.encode())])
        clamd = self.clamd("alerting")
        child = self.start_at_the_pause({"ZEBSCAN_CLAMD": clamd.socket,
                                         "ZEBSCAN_SCAN_TIMEOUT": "2"})
        clamd.pause()
        _, stderr = child.communicate(b"\n", timeout=120)
        stderr = stderr.decode()
        self.assertEqual(child.returncode, 2, stderr)
        self.assertEqual(sorted(os.listdir(self.path("QUAR"))), ["A.ZIP", "B.ZIP"])
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["C.ZIP", "D.ZIP"])
        self.assertIn("B.ZIP was moved to quarantine as C:\\QUAR\\B.ZIP: not examined", stderr)
        self.assertIn(f"zebscan: the scan engine, clamd at {clamd.socket}, no longer answers",
                      stderr)
        self.assertIn("the run stopped after B.ZIP and left 2 archives in C:\\UP for the next run",
                      stderr)
        log = self.log_lines()
        self.assertIn("B.ZIP was found and listed", log)
        self.assertNotIn("C.ZIP was found and listed", log)
        self.assertTrue(any(line.startswith("Possible Bad or Infected Files:") for line in log))
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))


if __name__ == "__main__":
    unittest.main()
