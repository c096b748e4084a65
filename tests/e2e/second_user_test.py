"""End-to-end: a run as a user other than the uploads' owner, without root's
capabilities. Such a run cannot see another user's process still writing an
upload unless it has CAP_LEASE, and `zebscan --check` says so. Needs root
(to become another user) and setpriv; skipped otherwise."""
import os
import shutil
import subprocess
import unittest

from drive import ZEBSCAN, DriveTest

NOBODY = 65534


def why_not():
    if os.geteuid() != 0:
        return "needs root to run zebscan as another user"
    if shutil.which("setpriv") is None:
        return "setpriv is not installed"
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

    def check_as_nobody(self, *capabilities):
        caps = ",".join(f"+{c}" for c in capabilities) or "-all"
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   f"--inh-caps={caps}", f"--ambient-caps={caps}", ZEBSCAN, "--check"]
        done = subprocess.run(command, capture_output=True, env=self.environment(),
                              cwd=self.drive, timeout=120)
        return done.stderr.decode()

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
