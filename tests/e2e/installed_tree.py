"""The install tree end to end: `cmake --install` into a temporary prefix, the
operator's files it holds, and the installed zebscan run on a drive set up
with the installed example configuration, from an unrelated directory, with
a cron-like environment, as the owner of the upload area and (as root) as
another user.

Run by CTest (zebscan_installed_e2e) with ZEBSCAN_BUILD and ZEBSCAN_CMAKE set.
"""
import gzip
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from archive_run_test import damaged_zip
from drive import BUILD, EICAR, DriveTest, Result

CMAKE = os.environ.get("ZEBSCAN_CMAKE", "cmake")
EXAMPLE_CONFIG = b"C:\\UPLOADS\r\nC:\\RUZUVI\\RUZUVI.LOG\r\nC:\\QUARANT\r\nN\r\n"


def setUpModule():
    global PREFIX
    PREFIX = tempfile.mkdtemp(prefix="zebscan-prefix-")
    os.chmod(PREFIX, 0o755)  # another user runs the tree too
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", PREFIX], check=True,
                   capture_output=True, timeout=120)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


def installed(relative):
    return os.path.join(PREFIX, relative)


class InstallTreeTest(unittest.TestCase):
    def read(self, relative):
        with open(installed(relative), "rb") as f:
            return f.read()

    def test_the_operator_files_are_installed(self):
        programs = ["bin/zebscan", "libexec/zebscan/zebcmd", "libexec/zebscan/pkunzip",
                    "libexec/zebscan/scan"]
        files = ["libexec/zebscan/signatures/zebscan-test.ndb", "share/man/man1/zebscan.1.gz",
                 "share/doc/zebscan/README.md", "share/doc/zebscan/operator.md",
                 "share/doc/zebscan/copyright", "share/doc/zebscan/examples/ruzuvi.cfg",
                 "share/doc/zebscan/examples/zebscan.cron", "lib/systemd/system/zebscan.service",
                 "lib/systemd/system/zebscan.timer", "lib/systemd/system/zebscan-upload.path",
                 "lib/systemd/system/zebscan-upload.service", "etc/logrotate.d/zebscan"]
        for relative in programs:
            self.assertTrue(os.access(installed(relative), os.X_OK), relative)
        for relative in files:
            self.assertTrue(os.path.isfile(installed(relative)), relative)
        self.assertTrue(gzip.decompress(self.read("share/man/man1/zebscan.1.gz"))
                        .startswith(b".TH ZEBSCAN 1 "))

    def test_the_example_configuration_has_cr_lf_line_ends(self):
        self.assertEqual(self.read("share/doc/zebscan/examples/ruzuvi.cfg"), EXAMPLE_CONFIG)

    def test_the_service_and_the_cron_example_start_the_installed_zebscan(self):
        service = self.read("lib/systemd/system/zebscan.service").decode().splitlines()
        zebscan = installed("bin/zebscan")
        for line in ["Type=oneshot", "After=clamav-daemon.service", "Wants=clamav-daemon.service",
                     "Environment=ZEBSCAN_DRIVE_C=/var/lib/zebscan",
                     "WorkingDirectory=/var/lib/zebscan", "ExecStart=" + zebscan]:
            self.assertIn(line, service)
        cron = self.read("share/doc/zebscan/examples/zebscan.cron").decode()
        self.assertIn(" flock -n ", cron)
        self.assertIn(zebscan + " > ", cron)
        self.assertIn("OnCalendar=", self.read("lib/systemd/system/zebscan.timer").decode())
        # The run soon after an upload is the same run, once the upload has settled.
        upload = self.read("lib/systemd/system/zebscan-upload.service").decode().splitlines()
        self.assertEqual([l for l in upload if l.startswith(("Exec", "Environment="))],
                         ["Environment=ZEBSCAN_DRIVE_C=/var/lib/zebscan",
                          "Environment=ZEBSCAN_EVENTS=/var/log/zebscan/events.jsonl",
                          "ExecStartPre=/bin/sleep 65", "ExecStart=" + zebscan])
        self.assertNotIn("ExecStartPre=/bin/sleep 65", service)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
    def test_systemd_accepts_the_units(self):
        units = installed("lib/systemd/system")
        done = subprocess.run(["systemd-analyze", "verify", "--man=no", "zebscan.service",
                               "zebscan.timer", "zebscan-upload.path", "zebscan-upload.service"],
                              cwd=units, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)


class InstalledRunTest(DriveTest):
    """One intact, one damaged and one EICAR archive through the installed
    tree, checked as the end-to-end runs of the build tree are."""

    def setUp(self):
        super().setUp()
        for d in ("UPLOADS", "QUARANT"):
            os.makedirs(self.path(d))
        shutil.copy(installed("share/doc/zebscan/examples/ruzuvi.cfg"), self.path("RUZUVI"))
        self.write("UPLOADS/BROKEN.ZIP", damaged_zip())
        self.make_zip("UPLOADS/GAMES.ZIP", [("readme.txt", b"A little game.\r\n"),
                                            ("docs/", b""), ("docs/manual.txt", b"Manual\r\n")])
        self.make_zip("UPLOADS/TESTVIR.ZIP", [("clean.txt", b"clean"), ("eicar.com", EICAR)])
        self.elsewhere = tempfile.mkdtemp(prefix="zebscan-elsewhere-")
        os.chmod(self.elsewhere, 0o755)

    def tearDown(self):
        shutil.rmtree(self.elsewhere, ignore_errors=True)
        super().tearDown()

    def run_installed(self, user=None):
        """Runs the installed zebscan as cron would: a bare environment, the
        working directory outside every drive; as USER through setpriv."""
        environment = {"PATH": "/usr/bin:/bin", "HOME": self.elsewhere, "SHELL": "/bin/sh",
                       "ZEBSCAN_DRIVE_C": self.drive,
                       "ZEBSCAN_SETTLE_SECONDS": os.environ.get("ZEBSCAN_SETTLE_SECONDS", "0"),
                       # The installed test signatures, named: no clamd or database
                       # of the machine's own is used.
                       "ZEBSCAN_SIGNATURES": installed("libexec/zebscan/signatures")}
        # The sanitizer build's settings, when the test build runs this.
        environment.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        command = [installed("bin/zebscan")]
        if user is not None:
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                       "--clear-groups"] + command
        done = subprocess.run(command, input=b"", capture_output=True, env=environment,
                              cwd=self.elsewhere, timeout=120)
        return Result(done.returncode, done.stdout, done.stderr)

    def assert_run(self, result):
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("QUARANT"))), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        self.assertEqual(os.listdir(self.path("UPLOADS")), ["GAMES.ZIP"])
        self.assertEqual(self.read("QUARANT/BROKEN.ZIP"), damaged_zip())
        self.assertEqual(self.home_files(), ["RUZUVI.LOG", "ruzuvi.cfg", "ruzuvi.rpt"])
        self.assertEqual(os.listdir(self.elsewhere), [])

        log = self.log_lines("RUZUVI/RUZUVI.LOG")
        self.assertRegex(log[0], r"^ZEBScan run on .* on Target Directory C:\\UPLOADS$")
        self.assertEqual(log[1:8], [
            "",
            "BROKEN.ZIP was found and listed",
            "-> ZEBScan detected that BROKEN.ZIP had Errors",
            "--> BROKEN.ZIP was moved to C:\\QUARANT",
            "GAMES.ZIP was found and listed",
            "TESTVIR.ZIP was found and listed",
            "-->ZEBScan detected a possible virus in TESTVIR.ZIP",
        ])
        self.assertFalse(any("error occured" in line for line in log), log)
        self.assertEqual(log[-2], "Possible Bad or Infected Files: 2 ")
        report = self.read("RUZUVI/ruzuvi.rpt").decode("cp437")
        self.assertIn("Possible Bad or Infected Files: 2 \r\n", report)
        self.assertEqual(result.row(1)[60:], " Total ZIPs: 3")
        self.assertEqual(result.row(3)[60:], "  Bad Files: 2")

    def test_the_installed_tree_runs_from_an_unrelated_directory(self):
        self.assert_run(self.run_installed())

    def test_a_missing_configuration_names_the_installed_example(self):
        os.remove(self.path("RUZUVI", "ruzuvi.cfg"))
        result = self.run_installed()
        self.assertEqual(result.status, 255, result.stderr)
        self.assertIn(": ruzuvi.cfg is missing in the home directory \\RUZUVI (" + self.home
                      + "): copy the example " + installed("share/doc/zebscan/examples/ruzuvi.cfg")
                      + " into it and edit its four lines", result.stderr)

    def test_the_installed_tree_runs_as_a_user_who_does_not_own_the_upload_area(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user nobody on this machine")
        # The upload area stays root's; the other user works in it through its
        # group, as a scanner account shares a bulletin board's upload group.
        for top, dirs, files in os.walk(self.drive):
            os.chown(top, 0, user.pw_gid)
            os.chmod(top, 0o770)
            for name in files:
                os.chown(os.path.join(top, name), 0, user.pw_gid)
                os.chmod(os.path.join(top, name), 0o660)
        self.assert_run(self.run_installed(user))
        self.assertEqual(os.stat(self.path("UPLOADS")).st_uid, 0)
        for made in ("RUZUVI/RUZUVI.LOG", "RUZUVI/ruzuvi.rpt", "QUARANT/TESTVIR.ZIP"):
            self.assertEqual(os.stat(self.path(made)).st_uid, user.pw_uid, made)


if __name__ == "__main__":
    unittest.main()
