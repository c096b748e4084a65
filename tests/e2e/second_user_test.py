"""End-to-end: runs as a user other than root, without root's capabilities.
Such a run cannot see another user's process still writing an upload unless
it has CAP_LEASE, and `zebscan --check` says so; and `--check` fails for
whatever this user could not write in a run, telling a permission apart
from something missing. Needs root (to become another user) and setpriv;
skipped otherwise."""
import os
import shutil
import subprocess
import unittest

from drive import ZEBSCAN, DriveTest, zip_bytes

NOBODY = 65534


def why_not():
    if os.geteuid() != 0:
        return "needs root to run zebscan as another user"
    if shutil.which("setpriv") is None:
        return "setpriv is not installed"
    # The built programs must be reachable by the other user: a checkout in
    # a private directory (mode 0700) is not.
    service = os.path.join(os.path.dirname(ZEBSCAN), "..", "libexec", "zebscan", "scan-service")
    reach = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                            "test", "-x", ZEBSCAN, "-a", "-x", service], capture_output=True)
    if reach.returncode != 0:
        return "the build tree cannot be reached by another user (a checkout in a private directory)"
    return None


class AnotherUserTest(DriveTest):
    def setUp(self):
        reason = why_not()
        if reason:
            self.skipTest(reason)
        super().setUp()
        self.config()
        os.chmod(self.drive, 0o755)
        # The board writes its uploads here: anyone may make files in it.
        os.chmod(self.path("UP"), 0o1777)

    def as_nobody(self, *capabilities, args=()):
        caps = ",".join(f"+{c}" for c in capabilities) or "-all"
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   f"--inh-caps={caps}", f"--ambient-caps={caps}", ZEBSCAN, *args]
        return subprocess.run(command, capture_output=True, env=self.environment(),
                              cwd=self.drive, timeout=120)

    def check_as_nobody(self, *capabilities):
        return self.as_nobody(*capabilities, args=["--check"]).stderr.decode()

    def give_the_drive_to_nobody(self):
        for top, dirs, files in os.walk(self.drive):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, NOBODY, NOBODY)

    def test_check_fails_where_the_run_could_not_write_and_says_why(self):
        self.give_the_drive_to_nobody()
        os.chmod(self.path("UP"), 0o755)
        with open(self.path("UP/A.ZIP"), "wb") as f:
            f.write(zip_bytes([("readme.txt", b"clean")]))
        os.chown(self.path("UP/A.ZIP"), NOBODY, NOBODY)
        self.assertEqual(self.as_nobody(args=["--check"]).returncode, 0,
                         self.check_as_nobody())
        # A home directory the run's user may not write: the run could do
        # nothing there, and the check says so.
        os.chmod(self.home, 0o555)
        errors = self.check_as_nobody()
        self.assertIn(f"FAILED: work files in the home directory: \"\\RUZUVI\" ({self.home}) "
                      "cannot be written by this user", errors)
        self.assertNotEqual(self.as_nobody().returncode, 0)
        self.assertTrue(os.path.exists(self.path("UP/A.ZIP")))
        os.chmod(self.home, 0o755)
        # A list file left behind by another user.
        with open(self.path("RUZUVI/crcchk.lst"), "wb"):
            pass
        errors = self.check_as_nobody()
        self.assertIn("FAILED: work files in the home directory: \"\\RUZUVI\\crcchk.lst\"",
                      errors)
        self.assertIn("is a list file this user cannot replace", errors)
        os.unlink(self.path("RUZUVI/crcchk.lst"))
        # A directory on the way that refuses the user is a permission, not
        # something to make; a missing one is.
        os.chmod(self.path("QUAR"), 0o700)
        os.chown(self.path("QUAR"), 0, 0)
        os.mkdir(self.path("QUAR/INNER"))
        self.config(quarantine="C:\\QUAR\\INNER")
        errors = self.check_as_nobody()
        self.assertIn("FAILED: quarantine directory: \"C:\\QUAR\\INNER\" "
                      f"({self.path('QUAR', 'INNER')}) cannot be reached by this user: permission",
                      errors)
        self.config(quarantine="C:\\MISSING")
        self.assertIn("does not exist: no archive could be moved there",
                      self.check_as_nobody())
        os.chmod(self.drive, 0o700)
        os.chown(self.drive, 0, 0)
        errors = self.check_as_nobody()
        self.assertIn(f"FAILED: home directory \\RUZUVI: \"\\RUZUVI\" ({self.home}) cannot be "
                      "reached by this user: permission", errors)

    def test_check_warns_when_another_users_writer_cannot_be_seen(self):
        unseen = "warning: another user's process still writing an upload in \"C:\\UP\""
        self.assertIn(unseen, self.check_as_nobody())
        self.assertIn("give it CAP_LEASE", self.check_as_nobody())
        self.assertNotIn(unseen, self.check_as_nobody("lease"))
        # Root sees every writer.
        self.assertNotIn(unseen, self.run_zebscan(args=["--check"]).stderr)
        # Where only the run's user makes files, its own uploads are all there is.
        os.chmod(self.path("UP"), 0o755)
        os.chown(self.path("UP"), NOBODY, NOBODY)
        self.assertNotIn(unseen, self.check_as_nobody())


if __name__ == "__main__":
    unittest.main()
