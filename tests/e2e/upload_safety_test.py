"""End-to-end: no setup, fault or stop lets an infected upload pass as clean or
loses an archive. Each case ends with the EICAR archive in quarantine, or
named on standard error and left in place, never in the upload directory
looking clean."""
import json
import os
import shutil
import signal
import socket
import subprocess
import time

from drive import EICAR, ZEBSCAN, DriveTest

RFC3339 = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$"


class ConfigurationGuardTest(DriveTest):
    """Settings that would destroy uploads or quarantined archives are refused
    before any file is touched."""

    def test_dangerous_settings_stop_the_run_before_any_archive(self):
        cases = [
            ("target inside the work directory", dict(target="C:\\RUZUVI\\TEMPDIR\\UP"),
             "lies inside the work directory"),
            ("quarantine is the work directory", dict(quarantine="C:\\RUZUVI\\TEMPDIR"),
             "the quarantine directory"),
            ("run log inside the work directory", dict(log="C:\\RUZUVI\\TEMPDIR\\RUN.LOG"),
             "the run log"),
            ("quarantine is the target", dict(quarantine="C:\\UP"), "are both"),
            ("missing target", dict(target="C:\\NOWHERE"), "does not exist"),
            ("byte order mark", dict(target="\ufeffC:\\UP"), "byte order mark"),
            ("target path too long", dict(target="C:\\" + "D" * 60),
             "too long for the interpreter"),
        ]
        for what, settings, reason in cases:
            with self.subTest(what):
                target = settings.get("target", "C:\\UP").lstrip("\ufeff")
                if "NOWHERE" not in target:
                    os.makedirs(self.path(*target[3:].split("\\")), exist_ok=True)
                self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
                text = "\r\n".join([settings.get("target", "C:\\UP"),
                                    settings.get("log", "C:\\RUZUVI\\RUN.LOG"),
                                    settings.get("quarantine", "C:\\QUAR"), "N"]) + "\r\n"
                self.write("RUZUVI/ruzuvi.cfg", text.encode("utf-8"))
                result = self.run_zebscan()
                self.assertEqual(result.status, 255)
                self.assertIn("Bad file name or number in module RUZUVI1B", result.row(8))
                self.assertIn(reason, result.stderr)
                self.assertTrue(result.stderr.startswith("zebscan: stopped with error 52"))
                self.assertEqual(os.listdir(self.path("UP")), ["EVIL.ZIP"])
                self.assertEqual(os.listdir(self.path("QUAR")), [])
                self.assertFalse(os.path.exists(self.path("RUZUVI/RUN.LOG")))

    def test_a_configuration_with_unix_line_ends_is_explained(self):
        self.write("RUZUVI/ruzuvi.cfg", b"C:\\UP\nC:\\RUZUVI\\RUN.LOG\nC:\\QUAR\nN\n")
        result = self.run_zebscan()
        self.assertEqual(result.status, 255)
        self.assertIn("needs CR LF line ends", result.stderr)

    def test_a_quarantine_directory_below_home_survives_the_cleanup(self):
        os.makedirs(self.path("RUZUVI/QUARANT"))
        self.config(quarantine="C:\\RUZUVI\\QUARANT")
        self.make_zip("UP/A.ZIP", [("readme.txt", b"clean")])
        self.make_zip("UP/B.ZIP", [("eicar.com", EICAR)])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("RUZUVI/QUARANT")), ["B.ZIP"])
        self.assertEqual(os.listdir(self.path("UP")), ["A.ZIP"])


class MissingToolTest(DriveTest):
    def test_a_run_without_its_archiver_stops_before_any_archive(self):
        # zebscan copied without its libexec folder.
        bin_dir = self.path("ELSEWHERE", "bin")
        os.makedirs(bin_dir)
        shutil.copy(ZEBSCAN, bin_dir)
        self.config()
        self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
        done = subprocess.run([os.path.join(bin_dir, "zebscan")], capture_output=True,
                              cwd=self.drive, timeout=60,
                              env={"ZEBSCAN_DRIVE_C": self.drive, "PATH": "/usr/bin:/bin"})
        self.assertEqual(done.returncode, 255, done.stderr)
        self.assertIn(b"is not in", done.stderr)
        self.assertEqual(os.listdir(self.path("UP")), ["EVIL.ZIP"])


class FaultTest(DriveTest):
    def setUp(self):
        super().setUp()
        self.config()

    def test_a_read_only_infected_upload_is_moved(self):
        self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
        os.chmod(self.path("UP/EVIL.ZIP"), 0o444)
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("UP")), [])
        self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
        self.assertIn("EVIL.ZIP was moved to quarantine as ", result.stderr)
        self.assertIn("possible virus", result.stderr)

    def test_a_leftover_directory_in_the_way_of_an_entry_is_never_scanned_instead(self):
        # An interrupted run left a directory, with a clean file in it, where
        # the infected entry is to be written.
        self.write("RUZUVI/TEMPDIR/EICAR.COM/clean.txt", b"clean")
        self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))

    def test_a_clean_night_says_nothing_on_standard_error(self):
        self.make_zip("UP/A.ZIP", [("readme.txt", b"clean")])
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, "")
        result = self.run_zebscan()  # no archive at all
        self.assertEqual(result.stderr, "")


class OptionTest(DriveTest):
    def test_options_never_start_a_run(self):
        self.config()
        self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
        for args, status, stream in ([["--help"], 0, "stdout"], [["--version"], 0, "stdout"],
                                     [["--bogus"], 2, "stderr"], [["a", "b"], 2, "stderr"],
                                     [["--upload"], 2, "stderr"]):
            with self.subTest(args):
                done = subprocess.run([ZEBSCAN] + args, capture_output=True, cwd=self.drive,
                                      env=dict(os.environ, ZEBSCAN_DRIVE_C=self.drive))
                self.assertEqual(done.returncode, status)
                self.assertIn(b"zebscan", getattr(done, stream))
        self.assertEqual(os.listdir(self.path("UP")), ["EVIL.ZIP"])
        self.assertFalse(os.path.exists(self.path("RUZUVI/RUN.LOG")))

    def test_check_reports_each_part_of_the_setup(self):
        self.config(quarantine="C:\\NOQUAR")
        done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                              env=dict(os.environ, ZEBSCAN_DRIVE_C=self.drive))
        self.assertEqual(done.returncode, 1)
        out, errors = done.stdout.decode(), done.stderr.decode()
        self.assertIn("ok: home directory", out)
        self.assertIn(f"FAILED: quarantine directory: \"C:\\NOQUAR\" ({self.path('NOQUAR')}) "
                      "does not exist", errors)
        self.assertNotIn("FAILED", out)
        self.assertIn("ok: interpreter, archiver and scanner", out)
        self.assertEqual(sorted(os.listdir(self.home)), ["ruzuvi.cfg"])
        self.config()
        done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                              env=dict(os.environ, ZEBSCAN_DRIVE_C=self.drive))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_check_fails_for_every_file_the_run_could_not_write(self):
        cases = [
            # (what to spoil, the check's FAILED line, what to find in it)
            ("a read-only run log", "run log", "cannot be written by this user"),
            ("a read-only summary report", "summary report ruzuvi.rpt",
             "cannot be written by this user"),
            ("an events file in a missing directory", "events file", "cannot be appended to"),
            ("a directory in place of a list file", "work files in the home directory",
             "is a directory where the run writes a list file"),
            (None, None, None),  # the twin: all can be written
        ]
        for spoil, check, why in cases:
            with self.subTest(spoil=spoil):
                self.setUp()
                self.config()
                env = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive,
                           ZEBSCAN_EVENTS=self.path("events.jsonl"))
                if spoil == "a read-only run log":
                    self.write("RUZUVI/RUN.LOG", b"")
                    os.chmod(self.path("RUZUVI/RUN.LOG"), 0o444)
                elif spoil == "a read-only summary report":
                    self.write("RUZUVI/ruzuvi.rpt", b"")
                    os.chmod(self.path("RUZUVI/ruzuvi.rpt"), 0o444)
                elif spoil == "a directory in place of a list file":
                    os.mkdir(self.path("RUZUVI/crcchk.lst"))
                elif spoil is not None:
                    env["ZEBSCAN_EVENTS"] = self.path("no-such-dir", "events.jsonl")
                done = subprocess.run([ZEBSCAN, "--check"], capture_output=True, cwd=self.drive,
                                      env=env)
                errors = done.stderr.decode()
                if spoil is None:
                    self.assertEqual(done.returncode, 0, errors)
                    self.assertIn("ok: events file", done.stdout.decode())
                    continue
                self.assertEqual(done.returncode, 1, errors)
                line = next(l for l in errors.splitlines() if l.startswith(f"FAILED: {check}:"))
                self.assertIn(why, line)
                self.assertIn(self.drive, line)  # the host path, to find it


class StopSignalTest(DriveTest):
    def test_a_stop_signal_at_the_pause_stops_the_run_in_good_order(self):
        # Each stop signal is acted on, not only caught.
        for stop in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=stop.name):
                self.setUp()
                self.stop_at_the_pause(stop)

    def stop_at_the_pause(self, stop):
        self.config(pause="Y")
        self.make_zip("UP/EVIL.ZIP", [("eicar.com", EICAR)])
        self.make_zip("UP/LATER.ZIP", [("readme.txt", b"clean")])
        env = dict(os.environ, ZEBSCAN_DRIVE_C=self.drive)
        env.pop("COMSPEC", None)
        child = subprocess.Popen([ZEBSCAN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, cwd=self.drive, env=env)
        deadline = time.time() + 60
        while time.time() < deadline:  # the pause waits on the open, empty input
            work = self.path("RUZUVI/TEMPDIR")
            extracted = os.listdir(work) if os.path.isdir(work) else []
            if "eicar.com" in [n.lower() for n in extracted] and os.path.exists(
                    self.path("RUZUVI/zebvscn.1")):
                break
            time.sleep(0.05)
        time.sleep(0.3)
        child.send_signal(stop)
        _, err = child.communicate(timeout=60)
        self.assertEqual(child.returncode, 128 + stop, err)
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))
        log = self.log_lines()
        self.assertTrue(log[-1].startswith(f"ZEBScan run stopped by {stop.name} on "), log)
        self.assertIn(f"stopped by {stop.name}".encode(), err)
        # Every archive is in one place or the other, byte for byte.
        names = sorted(os.listdir(self.path("UP")) + os.listdir(self.path("QUAR")))
        self.assertEqual(names, ["EVIL.ZIP", "LATER.ZIP"])
        # The next run completes normally.
        result = self.run_zebscan(stdin=b"\n")
        self.assertEqual(result.status, 0)
        self.assertEqual(os.listdir(self.path("QUAR")), ["EVIL.ZIP"])
        self.assertEqual(os.listdir(self.path("UP")), ["LATER.ZIP"])


class EventFileTest(DriveTest):
    def test_one_json_line_per_archive_and_one_for_the_run(self):
        import hashlib
        import json
        self.config()
        self.make_zip("UP/A.ZIP", [("readme.txt", b"clean")])
        self.make_zip("UP/B.ZIP", [("eicar.com", EICAR)])
        digest = hashlib.sha256(self.read("UP/B.ZIP")).hexdigest()
        events = self.path("events.jsonl")
        result = self.run_zebscan(env={"ZEBSCAN_EVENTS": events})
        self.assertEqual(result.status, 0)
        with open(events) as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual([e["event"] for e in lines], ["archive", "archive", "run"])
        a, b, run = lines
        self.assertEqual((a["archive"], a["verdict"], a["moved_to"]), ("A.ZIP", "clean", ""))
        self.assertEqual((b["archive"], b["verdict"], b["sha256"]),
                         ("B.ZIP", "possibly infected", digest))
        self.assertEqual(b["moved_to"], self.path("QUAR", "B.ZIP"))
        self.assertEqual(b["signatures"], ["ZEBScan.Test.EICAR.UNOFFICIAL"])
        self.assertEqual(b["found"][0]["signature"], "ZEBScan.Test.EICAR.UNOFFICIAL")
        self.assertEqual((run["moved"], run["archives_processed"], run["exit_status"]), (1, 2, 0))
        self.assertEqual({a["run_id"], b["run_id"]}, {run["run_id"]})
        for line in lines:
            self.assertEqual((line["kind"], line["host"]), ("night", socket.gethostname()))
            self.assertRegex(line["time"], RFC3339)
        self.assertRegex(run["start_time"], RFC3339)
        self.assertRegex(run["database_time"], RFC3339)
        self.assertEqual((run["stop_reason"], run["stop_cause"]), ("", None))

    def events_of(self, **env):
        events = self.path("events.jsonl")
        if os.path.exists(events):
            os.remove(events)
        result = self.run_zebscan(env={"ZEBSCAN_EVENTS": events, **env.pop("env", {})}, **env)
        with open(events) as f:
            return result, [json.loads(line) for line in f]

    def test_a_monitor_tells_findings_outages_and_broken_setups_apart(self):
        self.config()
        self.make_zip("UP/BIG.ZIP", [("big.dat", b"x" * 5000)])
        # Beyond the engine's limit: moved, but as not examined, not as a finding.
        result, lines = self.events_of(env={"ZEBSCAN_SCAN_MAX_FILESIZE": "1000"})
        self.assertEqual(result.status, 0, result.stderr)
        big = lines[0]
        self.assertEqual((big["verdict"], big["signatures"]), ("not examined", []))
        self.assertEqual(big["moved_to"], self.path("QUAR", "BIG.ZIP"))
        self.assertTrue(big["not_examined"] and big["not_examined"][0]["why"], big)

        # An upload check says so on its lines.
        self.make_zip("UP/NEW.ZIP", [("readme.txt", b"clean")])
        result, lines = self.events_of(args=["--upload", self.path("UP", "NEW.ZIP")])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual([(e["event"], e["kind"]) for e in lines],
                         [("archive", "upload"), ("run", "upload")])

        # A broken setup: the stop's cause, beside its text.
        os.remove(self.path("RUZUVI", "ruzuvi.cfg"))
        result, lines = self.events_of()
        self.assertEqual(result.status, 255)
        self.assertIn("ruzuvi.cfg is missing", lines[-1]["stop_reason"])
        self.assertEqual(lines[-1]["stop_cause"], {"code": 53, "word": "config-missing"})

    def test_host_names_are_written_as_their_bytes(self):
        import json
        self.config()
        # A UTF-8 name as it is; a Latin-1 one readable, and exact in its _hex field.
        for name in ("\u00fcni.zip".encode("utf-8"), "caf\u00e9.zip".encode("latin-1")):
            self.make_zip("UP/plain.zip", [("readme.txt", b"clean")])
            os.rename(self.path("UP/plain.zip"), os.path.join(self.path("UP").encode(), name))
        events = self.path("events.jsonl")
        result = self.run_zebscan(env={"ZEBSCAN_EVENTS": events})
        self.assertEqual(result.status, 0, result.stderr)
        with open(events, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        names = {}
        for line in lines[:-1]:
            raw = bytes.fromhex(line["host_path_hex"]) if "host_path_hex" in line else \
                line["host_path"].encode("utf-8")
            self.assertTrue(os.path.exists(raw), raw)
            names[os.path.basename(raw)] = line
        self.assertEqual(names["\u00fcni.zip".encode("utf-8")]["host_path"],
                         os.path.join(self.path("UP"), "\u00fcni.zip"))
        latin = names["caf\u00e9.zip".encode("latin-1")]
        self.assertTrue(latin["host_path"].endswith("caf\ufffd.zip"), latin)


class FullDiskTest(DriveTest):
    """The drive on a small tmpfs, filled up (needs root)."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs as the drive")
        if os.system(f"mount -t tmpfs -o size=512k tmpfs '{self.drive}' 2>/dev/null") != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(os.system, f"umount '{self.drive}' 2>/dev/null")
        for d in ("RUZUVI", "UP", "QUAR"):
            os.makedirs(self.path(d))
        self.config()

    def fill_leaving(self, pages):
        stat = os.statvfs(self.drive)
        free = stat.f_bavail * stat.f_frsize
        with open(self.path("FILLER"), "wb") as f:
            f.write(b"\0" * max(0, free - pages * stat.f_frsize))

    def test_an_archive_list_that_cannot_be_written_is_reported_and_never_processed(self):
        earlier = time.time() - 3600  # uploaded before the run
        for i in range(4):
            self.make_zip(f"UP/A{i}.ZIP", [("eicar.com", EICAR)])
            os.utime(self.path(f"UP/A{i}.ZIP"), (earlier, earlier))
        with open(self.path("RUZUVI/RUN.LOG"), "wb") as f:
            f.write(b"earlier runs\r\n")  # the log has its page already
        self.fill_leaving(1)  # room for the unsorted list only
        result = self.run_zebscan()
        # Four uploads left unexamined: the status says so.
        self.assertEqual(result.status, 2, result.stderr)
        self.assertIn("the archive list names 0 of the 4 archives in C:\\UP", result.stderr)
        self.assertIn("ruzuvi.lst could not be written in full", result.stderr)
        log = self.log_lines()
        self.assertFalse(any(line.endswith(" was found and listed") for line in log), log)
        self.assertIn("*** An error occured with the above file: 53 ", log)
        self.assertEqual(sorted(os.listdir(self.path("UP"))), [f"A{i}.ZIP" for i in range(4)])
        self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))
