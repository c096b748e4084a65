"""End-to-end: whole runs against fake clamd servers on loopback ports that
answer VERSION but not as a clamd should scan. A server that never answers
a scan, or answers one byte at a time, costs the run a few scan timeouts,
then the run stops as for a lost engine; a listener that answers OK to
everything on the port a clamd.conf names is refused before any archive."""
import os
import subprocess
import time

from drive import ZEBSCAN, DriveTest
from fake_clamd import FakeClamd, free_port

TIMEOUT = 3


class FakeClamdRunTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()
        self.fakes = []

    def tearDown(self):
        for fake in self.fakes:
            fake.stop()
        super().tearDown()

    def fake(self, behaviour, port=0):
        fake = FakeClamd(behaviour, port)
        self.fakes.append(fake)
        return fake

    def three_uploads(self):
        for name in ("A.ZIP", "B.ZIP", "C.ZIP"):
            self.make_zip("UP/" + name, [("readme.txt", b"hello " + name.encode())])

    def timed_run(self, fake):
        started = time.monotonic()
        result = self.run_zebscan(env={"ZEBSCAN_CLAMD": fake.address,
                                       "ZEBSCAN_SCAN_TIMEOUT": str(TIMEOUT)})
        return result, time.monotonic() - started

    def test_a_clamd_that_does_not_scan_in_time_is_lost_in_bounded_time(self):
        self.three_uploads()
        result, usual = self.timed_run(self.fake("ok"))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["A.ZIP", "B.ZIP", "C.ZIP"])
        for behaviour in ("hang", "trickle"):
            with self.subTest(behaviour):
                for name in os.listdir(self.path("QUAR")):
                    os.rename(self.path("QUAR", name), self.path("UP", name))
                fake = self.fake(behaviour)
                result, took = self.timed_run(fake)
                self.assertEqual(result.status, 2, result.stderr)
                self.assertEqual(os.listdir(self.path("QUAR")), ["A.ZIP"])
                self.assertEqual(sorted(os.listdir(self.path("UP"))), ["B.ZIP", "C.ZIP"])
                self.assertIn("A.ZIP was moved to quarantine as C:\\QUAR\\A.ZIP: not examined",
                              result.stderr)
                self.assertIn(f"zebscan: the scan engine, clamd at {fake.address}, no longer "
                              "answers", result.stderr)
                self.assertIn("the run stopped after A.ZIP and left 2 archives in C:\\UP",
                              result.stderr)
                # Two tries of the scan and the run's own small scan, each one
                # timeout: a bound, with a timeout to spare, not a measure.
                self.assertLess(took, usual + 4 * TIMEOUT, result.stderr)

    def check(self, env):
        environment = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive, **env)
        return subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                              env=environment)

    def test_a_listener_on_the_port_a_clamd_conf_names_is_asked_and_refused(self):
        # clamd is down; whoever listens on its port answers OK to everything.
        self.three_uploads()
        port = free_port()
        self.write("clamd.conf", f"TCPSocket {port}\nTCPAddr 127.0.0.1\nAlertExceedsMax yes\n"
                                 "AlertEncryptedArchive yes\n")
        fake = self.fake("lying", port)
        env = {"ZEBSCAN_CLAMD": fake.address, "ZEBSCAN_CLAMD_CONF": self.path("clamd.conf")}
        said = (f"clamd at {fake.address} passes as clean what it cannot examine (an encrypted "
                "ZIP came back as OK")
        result = self.run_zebscan(env=env)
        self.assertEqual(result.status, 255, result.stderr)
        self.assertIn(said, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["A.ZIP", "B.ZIP", "C.ZIP"])
        done = self.check(env)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn(said, done.stderr.decode())
