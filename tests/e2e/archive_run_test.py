"""End-to-end runs of zebscan over real archives: intact, damaged, possibly
infected, long names in nested directories, and the pause."""
import io
import os
import re
import shutil
import subprocess
import time
import unittest
import warnings
import zipfile

from drive import ADDRESS, EICAR, SIGNATURES, ZEBSCAN, DriveTest

TIME = r"\d\d:\d\d:\d\d"
DATE = r"\d\d-\d\d-\d{4}"


def damaged_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("data.txt", (2026, 12, 1, 10, 0, 0)), b"important data " * 200,
                   zipfile.ZIP_DEFLATED)
    data = bytearray(buffer.getvalue())
    data[60] ^= 0xFF  # a flipped byte in the compressed data
    return bytes(data)


class ArchiveRunTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()

    def test_damaged_intact_and_infected_archives(self):
        self.write("UP/BROKEN.ZIP", damaged_zip())
        self.make_zip("UP/GAMES.ZIP", [
            ("readme.txt", b"A little game.\r\n"),
            ("longfilename.txt", b"long\r\n"),
            ("docs/", b""),
            ("docs/chapters/", b""),
            ("docs/chapters/introduction.doc", b"Intro\r\n"),
        ])
        self.make_zip("UP/TESTVIR.ZIP", [("clean.txt", b"clean"), ("eicar.com", EICAR)])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)

        self.assertEqual(sorted(os.listdir(self.path("QUAR"))), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["GAMES.ZIP"])
        self.assertEqual(self.read("QUAR/BROKEN.ZIP"), damaged_zip())
        self.assertEqual(self.home_files(), ["RUN.LOG", "ruzuvi.cfg", "ruzuvi.rpt"])

        log = self.log_lines()
        self.assertRegex(log[0], rf"^ZEBScan run on {TIME} on {DATE} on Target Directory C:\\UP$")
        self.assertEqual(log[1:6], [
            "",
            "BROKEN.ZIP was found and listed",
            "-> ZEBScan detected that BROKEN.ZIP had Errors",
            "--> BROKEN.ZIP was moved to C:\\QUAR",
            "GAMES.ZIP was found and listed",
        ])
        self.assertEqual(sorted(log[6:8]), [
            "->docs/chapters/introduction.doc was corrected to docs/chapters/introduc.doc",
            "->longfilename.txt was corrected to longfile.txt",
        ])
        self.assertEqual(log[8], "TESTVIR.ZIP was found and listed")
        self.assertEqual(log[9], "-->ZEBScan detected a possible virus in TESTVIR.ZIP")
        trailer = next(i for i, line in enumerate(log) if line.startswith("ZEBScan finished on "))
        report = log[10:trailer]
        self.assertTrue(any("Possibly Infected:" in line for line in report), report)
        self.assertFalse(any("error occured" in line for line in log), log)
        self.assertEqual(log[trailer + 1], " ")
        self.assertRegex(log[trailer + 3], r"^Total files listed:3 file\(s\) +[\d,]+ bytes \(Before\)$")
        self.assertRegex(log[trailer + 4], r"^Total files listed:1 file\(s\) +[\d,]+ bytes \(After\)$")
        self.assertEqual(log[trailer + 5], "Possible Bad or Infected Files: 2 ")
        self.assertEqual(log[trailer + 6], "_" * 76)
        self.assertEqual(len(log), trailer + 7)

        self.assertEqual(result.row(1)[60:], " Total ZIPs: 3")  # trailing blank dropped
        self.assertEqual(result.row(2)[60:], "Doing File#: 3")
        self.assertEqual(result.row(3)[60:], "  Bad Files: 2")

    def test_commands_from_the_resident_interpreter_leave_what_exec_ones_leave(self):
        def one_run(env):
            shutil.rmtree(self.path("UP"))
            shutil.rmtree(self.path("QUAR"))
            os.makedirs(self.path("UP"))
            os.makedirs(self.path("QUAR"))
            for name in ("RUN.LOG", "ruzuvi.rpt"):
                if os.path.exists(self.path("RUZUVI", name)):
                    os.remove(self.path("RUZUVI", name))
            self.write("UP/BROKEN.ZIP", damaged_zip())
            self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"A little game.\r\n"),
                                           ("docs/chapters/introduction.doc", b"Intro\r\n")])
            self.make_zip("UP/TESTVIR.ZIP", [("clean.txt", b"clean"), ("eicar.com", EICAR)])
            result = self.run_zebscan(env=env)
            untimed = lambda text: re.sub(TIME, "T", text)
            return (result.status, untimed("\n".join(result.rows)), result.stderr,
                    untimed(self.read("RUZUVI/RUN.LOG").decode("cp437")),
                    untimed(self.read("RUZUVI/ruzuvi.rpt").decode("cp437")),
                    sorted(os.listdir(self.path("QUAR"))), sorted(os.listdir(self.path("UP"))),
                    self.home_files())

        exec_each = one_run({"ZEBSCAN_RESIDENT_INTERPRETER": "0"})
        self.assertEqual(exec_each[5], ["BROKEN.ZIP", "TESTVIR.ZIP"])
        self.assertEqual(one_run({}), exec_each)

    def test_a_missing_quarantine_directory_never_loses_the_archive(self):
        os.rmdir(self.path("QUAR"))
        self.write("UP/BROKEN.ZIP", damaged_zip())
        result = self.run_zebscan()
        self.assertEqual(result.status, 2)  # a bad archive stays in the target
        self.assertEqual(self.read("UP/BROKEN.ZIP"), damaged_zip())
        log = self.log_lines()
        self.assertEqual(log[3:6], [
            "-> ZEBScan detected that BROKEN.ZIP had Errors",
            "--> BROKEN.ZIP was moved to C:\\QUAR",
            "*** An error occured with the above file: 53 ",
        ])

    def test_an_earlier_quarantined_archive_of_the_same_name_is_kept(self):
        self.write("QUAR/BROKEN.ZIP", b"an earlier upload")
        self.write("QUAR/BROKEN.ZIP.1", b"an even earlier upload")
        self.write("UP/BROKEN.ZIP", damaged_zip())
        self.run_zebscan()
        self.assertEqual(self.read("QUAR/BROKEN.ZIP"), damaged_zip())
        self.assertEqual(self.read("QUAR/BROKEN.ZIP.2"), b"an earlier upload")
        self.assertEqual(self.read("QUAR/BROKEN.ZIP.1"), b"an even earlier upload")
        self.assertEqual(os.listdir(self.path("UP")), [])
        # The same archive once more replaces its identical copy.
        self.write("UP/BROKEN.ZIP", damaged_zip())
        self.run_zebscan()
        self.assertEqual(sorted(os.listdir(self.path("QUAR"))),
                         ["BROKEN.ZIP", "BROKEN.ZIP.1", "BROKEN.ZIP.2"])

    def test_a_leftover_work_directory_is_reported_emptied_and_never_scanned(self):
        # What an interrupted run left (here an infected file, read-only) is
        # removed before the first extraction: it is never scanned in a clean
        # archive's place, and the run ends with no work directory.
        self.write("RUZUVI/TEMPDIR/OLD/keep.txt", EICAR)
        os.chmod(self.path("RUZUVI/TEMPDIR/OLD/keep.txt"), 0o444)
        for name in ("A.ZIP", "B.ZIP"):
            self.make_zip("UP/" + name, [("readme.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        log = self.log_lines()
        self.assertEqual(log[2:6], [
            "A.ZIP was found and listed",
            "*** An error occured with the above file: 75 ",
            "B.ZIP was found and listed",
            "ZEBScan finished on " + log[5][len("ZEBScan finished on "):],
        ])
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))
        self.assertEqual(sorted(os.listdir(self.path("UP"))), ["A.ZIP", "B.ZIP"])
        errors = result.stderr.splitlines()
        self.assertEqual(len(errors), 2, result.stderr)
        self.assertTrue(errors[0].startswith("zebscan: error 75 (Path/File access error) with "
                                             "A.ZIP: cannot make the directory "), errors[0])
        self.assertTrue(errors[1].startswith("zebscan: 0 archives moved to quarantine, 1 error"))

    def test_a_run_log_that_cannot_be_written_is_fatal(self):
        # A file size limit of 0 makes every write fail as on a full disk.
        self.make_zip("UP/A.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan(file_size_limit=0)
        self.assertEqual(result.status, 255)
        self.assertEqual(result.row(7), "Reading Directory of C:\\UP")
        # The header line fails, then the trap's own line: the report follows.
        self.assertRegex(result.row(9), "^Bad file name or number" + ADDRESS.pattern)
        self.assertIn("the run log could not be written", result.stderr)
        self.assertEqual(os.listdir(self.path("UP")), ["A.ZIP"])
        self.assertEqual(self.home_files(), ["RUN.LOG", "ruzuvi.cfg"])
        self.assertEqual(self.read("RUZUVI/RUN.LOG"), b"")

    def test_when_every_archive_is_damaged_the_missing_listing_names_the_last(self):
        for name in ("A.ZIP", "B.ZIP"):
            self.write("UP/" + name, damaged_zip())
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(result.row(22), " ** An Error Occured with  in B.ZIP : 53")
        self.assertEqual(result.row(3)[60:], "  Bad Files: 2")
        log = self.log_lines()
        self.assertEqual(log[8], "*** An error occured with the above file: 53 ")
        self.assertTrue(log[9].startswith("ZEBScan finished on "))

    def test_twelve_archives_fill_the_panel_and_none_moved_leaves_bad_files_empty(self):
        for i in range(12):
            self.make_zip("UP/A%02d.ZIP" % i, [("readme.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(result.row(1)[60:], " Total ZIPs: 12")
        self.assertEqual(result.row(2)[60:], "Doing File#: 12")
        self.assertEqual(result.row(3)[60:], "  Bad Files:")
        found = [line for line in self.log_lines() if line.endswith(" was found and listed")]
        self.assertEqual(found, ["A%02d.ZIP was found and listed" % i for i in range(12)])

    def test_a_quoted_target_directory_with_a_comma_and_blanks(self):
        os.makedirs(self.path("MY UP,LOADS"))
        self.write("RUZUVI/ruzuvi.cfg",
                   b'"C:\\MY UP,LOADS"\r\nC:\\RUZUVI\\RUN.LOG\r\nC:\\QUAR\r\nN\r\n')
        self.write("MY UP,LOADS/BROKEN.ZIP", damaged_zip())
        self.make_zip("MY UP,LOADS/GOOD.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(result.row(7), "Reading Directory of C:\\MY UP,LOADS")
        self.assertEqual(os.listdir(self.path("QUAR")), ["BROKEN.ZIP"])
        self.assertEqual(os.listdir(self.path("MY UP,LOADS")), ["GOOD.ZIP"])
        log = self.log_lines()
        self.assertTrue(log[0].endswith(" on Target Directory C:\\MY UP,LOADS"), log[0])
        self.assertFalse(any("error occured" in line for line in log), log)

    def test_the_directory_pass_keeps_every_directory_of_home_but_the_work_directory(self):
        # An empty quarantine directory below the home directory must stay.
        os.makedirs(self.path("RUZUVI/EMPTY/INNER"))
        self.write("RUZUVI/KEPT/file.txt", b"kept")
        self.make_zip("UP/A.ZIP", [("readme.txt", b"clean")])
        self.run_zebscan()
        self.assertTrue(os.path.isdir(self.path("RUZUVI/EMPTY/INNER")))
        self.assertEqual(self.read("RUZUVI/KEPT/file.txt"), b"kept")
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))

    def test_two_long_names_shortened_alike_are_both_scanned_and_cleaned(self):
        self.make_zip("UP/TWINS.ZIP", [("longfilename1.txt", b"clean"),
                                       ("longfilename2.txt", EICAR)])
        self.make_zip("UP/TWINS2.ZIP", [("longfilename1.txt", EICAR),
                                        ("longfilename2.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        # Whichever of the two carries the virus, the scan sees it.
        self.assertEqual(sorted(os.listdir(self.path("QUAR"))), ["TWINS.ZIP", "TWINS2.ZIP"])
        log = self.log_lines()
        self.assertEqual(log[2:5], [
            "TWINS.ZIP was found and listed",
            "->longfilename1.txt was corrected to longfile.txt",
            "->longfilename2.txt was corrected to longfile.txt",
        ])
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))

    def test_two_entries_of_one_name_are_damage_and_leave_no_failed_step(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
            with zipfile.ZipFile(self.path("UP/TWICE.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("readme.txt", b"clean")
                z.writestr("readme.txt", b"the other copy")
        self.make_zip("UP/ZCLEAN.ZIP", [("clean.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("QUAR")), ["TWICE.ZIP"])
        self.assertEqual(os.listdir(self.path("UP")), ["ZCLEAN.ZIP"])
        log = self.log_lines()
        self.assertEqual(log[2:5], [
            "TWICE.ZIP was found and listed",
            "-> ZEBScan detected that TWICE.ZIP had Errors",
            "--> TWICE.ZIP was moved to C:\\QUAR",
        ])
        self.assertFalse(any("error occured" in line for line in log), log)
        self.assertIn("(W10) readme.txt", result.stderr)
        self.assertNotIn("error 53", result.stderr)

    def test_an_archive_name_with_blanks_and_commas_is_one_literal_argument(self):
        self.write("UP/my damaged;file.zip", damaged_zip())
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("QUAR")), ["my damaged;file.zip"])
        self.assertEqual(os.listdir(self.path("UP")), [])

    def test_a_scan_engine_that_cannot_start_stops_the_run_before_any_archive(self):
        self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": self.path("no-such-database")})
        self.assertEqual(result.status, 255)
        self.assertEqual(os.listdir(self.path("UP")), ["GAMES.ZIP"])
        self.assertEqual(os.listdir(self.path("QUAR")), [])
        self.assertIn("the scan engine cannot start", result.stderr)
        self.assertIn("no-such-database", result.stderr)

    def test_an_engine_failing_while_the_setup_is_checked_stops_the_run_with_nothing_touched(self):
        # The signatures load while the setup is checked; the run waits for
        # them before its log opens. A database that fails to load stops it
        # there: the archives, the log and what an earlier run left in the
        # work directory are as they were.
        self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"clean")])
        self.write("RUZUVI/TEMPDIR/LEFT.TXT", b"left by an earlier run")
        self.write("db/bad.ndb", b"not a signature line\n")
        result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": self.path("db")})
        self.assertEqual(result.status, 255)
        self.assertEqual(result.stderr,
                         "zebscan: stopped with error 52 (Bad file name or number) while checking "
                         "the setup: the scan engine cannot start: cannot load signatures from "
                         f"{self.path('db')}: Malformed database (cli_loaddbdir: error loading "
                         f"database {self.path('db', 'bad.ndb')})\n")
        self.assertEqual(result.row(6), "Reading RUZUVI.CFG file........")
        self.assertRegex(result.row(8), "^Bad file name or number" + ADDRESS.pattern)
        self.assertEqual(self.home_files(), ["TEMPDIR", "ruzuvi.cfg"])
        self.assertEqual(os.listdir(self.path("RUZUVI/TEMPDIR")), ["LEFT.TXT"])
        self.assertEqual(os.listdir(self.path("UP")), ["GAMES.ZIP"])
        self.assertEqual(os.listdir(self.path("QUAR")), [])

    def test_a_setup_that_cannot_work_is_what_the_run_reports_whatever_the_engine_does(self):
        # The engine's start, begun before the setup is checked, says how it
        # failed only when the run waits for it, after those checks.
        self.config(target="C:\\NOWHERE")
        self.write("db/bad.ndb", b"not a signature line\n")
        for signatures in (self.path("db"), SIGNATURES):
            with self.subTest(signatures):
                result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": signatures})
                self.assertEqual(result.status, 255)
                self.assertIn("while checking the setup: the target directory \"C:\\NOWHERE\"",
                              result.stderr)
                self.assertNotIn("engine", result.stderr)
                self.assertEqual(self.home_files(), ["ruzuvi.cfg"])

    def test_without_clamd_or_a_database_the_run_says_what_to_do(self):
        system = "/var/lib/clamav"  # libclamav's database directory on Debian
        if os.path.isdir(system) and any(name.endswith((".cvd", ".cld", ".cud", ".ndb", ".hdb"))
                                         for name in os.listdir(system)):
            self.skipTest("this machine has a ClamAV database in " + system)
        self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": ""})  # the bundled ones unnamed
        self.assertEqual(result.status, 255)
        self.assertEqual(os.listdir(self.path("UP")), ["GAMES.ZIP"])
        self.assertIn("/var/lib/clamav holds no ClamAV database; ", result.stderr)
        self.assertIn("run freshclam", result.stderr)
        # Installing clamav-freshclam is the step only where it is missing.
        self.assertEqual("apt-get install clamav-freshclam" in result.stderr,
                         not os.path.exists("/usr/bin/freshclam"), result.stderr)

    def test_a_database_of_allow_list_and_ignore_files_alone_is_refused(self):
        # cl_load() counts an allow-list entry as a signature; it finds nothing.
        self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"clean")])
        database = self.path("db")
        self.write("db/local.fp", b"44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n")
        self.write("db/local.sfp", b"275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651"
                                   b"fd0f:68:Eicar-Test-Signature\n")
        self.write("db/local.ign2", b"Zeb.Test.Other\n")
        said = f"no signatures that detect anything in {database}"
        result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": database})
        self.assertEqual(result.status, 255, result.stderr)
        self.assertIn(said, result.stderr)
        self.assertEqual(os.listdir(self.path("UP")), ["GAMES.ZIP"])
        done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                              env=dict(os.environ, ZEBSCAN_DRIVE_C=self.drive,
                                       ZEBSCAN_SIGNATURES=database, ZEBSCAN_CLAMD_CONF="/dev/null"))
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn(said, done.stderr.decode())

    def test_an_old_database_is_a_warning_and_the_run_goes_on(self):
        self.make_zip("UP/GAMES.ZIP", [("readme.txt", b"clean")])
        database = self.path("db")
        os.makedirs(database)
        shutil.copy(os.path.join(SIGNATURES, "zebscan-test.ndb"), database)
        for age_days, warned in ((30, True), (0, False)):
            with self.subTest(age_days):
                made = time.time() - age_days * 86400 - 60
                os.utime(os.path.join(database, "zebscan-test.ndb"), (made, made))
                result = self.run_zebscan(env={"ZEBSCAN_SIGNATURES": database,
                                               "ZEBSCAN_DATABASE_MAX_AGE_DAYS": "7"})
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(os.listdir(self.path("UP")), ["GAMES.ZIP"])
                if warned:
                    self.assertRegex(result.stderr, r"^zebscan: the virus database is 30 days old "
                                     r"\(made \d{4}-\d\d-\d\d \d\d:\d\d\): check that freshclam runs")
                else:
                    self.assertEqual(result.stderr, "")

    def test_the_pause_with_nobody_at_the_keyboard_goes_on(self):
        self.config(pause="Y")
        self.make_zip("UP/TESTVIR.ZIP", [("eicar.com", EICAR)])
        result = self.run_zebscan(stdin=b"")
        self.assertEqual(result.status, 0)
        self.assertTrue(os.path.exists(self.path("QUAR/TESTVIR.ZIP")))


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class PauseInATerminalTest(DriveTest):
    """The pause as an operator sees it: zebscan live in a tmux terminal."""

    def start(self, pause):
        self.config(pause=pause)
        self.make_zip("UP/TESTVIR.ZIP", [("eicar.com", EICAR)])
        self.session = "zebscan-pause-%d" % os.getpid()
        self.done = self.path("done")
        command = (f"cd {self.drive} && ZEBSCAN_DRIVE_C={self.drive} LANG=C.UTF-8 "
                   f"ZEBSCAN_CLAMD_CONF=/dev/null ZEBSCAN_SIGNATURES={SIGNATURES} "
                   f"{os.path.abspath(ZEBSCAN)}; echo $? > {self.done}; sleep 30")
        subprocess.run(["tmux", "new-session", "-d", "-x", "80", "-y", "25", "-s",
                        self.session, command], check=True)
        self.addCleanup(subprocess.run, ["tmux", "kill-session", "-t", self.session])

    def pane(self):
        return subprocess.run(["tmux", "capture-pane", "-p", "-t", self.session],
                              capture_output=True, text=True).stdout.split("\n")

    def wait_for(self, condition, what):
        deadline = time.time() + 60
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail(f"timed out waiting for {what}: " + "\n".join(self.pane()))

    def keys(self, *keys):
        subprocess.run(["tmux", "send-keys", "-t", self.session, *keys], check=True)

    def test_the_pause_waits_for_an_accepted_entry(self):
        self.start(" Y ")
        self.wait_for(lambda: "Hit Enter to Continue On With Scanning" in self.pane()[11],
                      "the pause")
        rows = self.pane()
        self.assertEqual(rows[10], "->ZEBScan has detected that TESTVIR.ZIP may be INFECTED !")
        self.assertEqual(rows[12].rstrip(), "?")
        self.assertFalse(os.path.exists(self.done))
        self.keys("abc", "Enter")
        self.wait_for(lambda: self.pane()[13].startswith("Redo from start"), "the redo")
        self.assertFalse(os.path.exists(self.done))
        self.keys("Enter")
        self.wait_for(lambda: os.path.exists(self.done) and os.path.getsize(self.done) > 0,
                      "the end of the run")
        self.assertTrue(os.path.exists(self.path("QUAR/TESTVIR.ZIP")))

    def test_a_small_y_never_pauses(self):
        self.start("y")
        self.wait_for(lambda: os.path.exists(self.done) and os.path.getsize(self.done) > 0,
                      "the end of the run")
        self.assertTrue(os.path.exists(self.path("QUAR/TESTVIR.ZIP")))


if __name__ == "__main__":
    unittest.main()
