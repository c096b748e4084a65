"""A temporary drive for end-to-end runs of zebscan.

Each test gets a fresh host directory mapped as drive C:, with the home
directory RUZUVI, and runs the built zebscan there with standard output not
a terminal, so that the final screen comes back as 24 lines. A failing test
keeps its drive and prints where it is.
"""
import io
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD = os.environ.get("ZEBSCAN_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
ZEBSCAN = os.path.join(BUILD, "bin", "zebscan")
# The bundled test signatures: a run uses them only when they are named, so
# every run of the tests names them (also those started with os.environ).
SIGNATURES = os.path.join(BUILD, "libexec", "zebscan", "signatures")
os.environ.setdefault("ZEBSCAN_SIGNATURES", SIGNATURES)
# Their date is when the build copied them, which says nothing of the tests.
os.environ.setdefault("ZEBSCAN_DATABASE_MAX_AGE_DAYS", "0")
FULL_BLOCK = "\u2588"
EICAR = (b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*")
ADDRESS = re.compile(r" in module RUZUVI1B at address [0-9A-F]{4}:[0-9A-F]{4}$")


class Status(int):
    """A run's exit status that shows the run's standard error when an
    assertion on it fails: `assertEqual(result.status, 0)` then reports
    "255 (standard error: zebscan: ...) != 0", not just "255 != 0"."""

    def __new__(cls, status, stderr):
        value = super().__new__(cls, status)
        value.stderr = stderr
        return value

    def __repr__(self):
        return f"{int(self)} (standard error: {self.stderr.strip() or 'empty'})"


def zip_bytes(entries):
    """A deflated ZIP archive of (name, data) entries, in memory."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def hold_open_for_writing(test, path):
    """Another process holds `path` open for appending, as an uploader still
    writing it would, until the test ends or the returned process is killed."""
    writer = subprocess.Popen(
        [sys.executable, "-c",
         "import sys,time; f=open(sys.argv[1],'ab'); print(flush=True); time.sleep(60)", path],
        stdout=subprocess.PIPE)
    test.addCleanup(writer.wait)
    test.addCleanup(writer.kill)
    test.addCleanup(writer.stdout.close)
    writer.stdout.readline()  # the file is open now
    return writer


class Result:
    def __init__(self, status, stdout, stderr=b""):
        self.stderr = stderr.decode("utf-8", "replace")
        self.status = Status(status, self.stderr)
        self.rows = stdout.decode("utf-8").split("\n")[:24]

    def row(self, n):
        return self.rows[n - 1]


class DriveTest(unittest.TestCase):
    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="zebscan-e2e-")
        self.home = self.path("RUZUVI")
        os.makedirs(self.home)
        for d in ("UP", "QUAR"):
            os.makedirs(self.path(d))

    def tearDown(self):
        outcome = self._outcome
        failed = any(error for _, error in getattr(outcome, "errors", []))
        if not failed and hasattr(outcome, "result"):
            failed = any(t is self for t, _ in outcome.result.failures + outcome.result.errors)
        if failed:
            print(f"\nkept drive: {self.drive}")
        else:
            shutil.rmtree(self.drive, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.drive, *parts)

    def write(self, relative, data):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("cp437"))

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def config(self, target="C:\\UP", log="C:\\RUZUVI\\RUN.LOG", quarantine="C:\\QUAR",
               pause="N"):
        self.write("RUZUVI/ruzuvi.cfg", "\r\n".join([target, log, quarantine, pause]) + "\r\n")

    def make_zip(self, relative, entries):
        full = self.path(relative)
        with zipfile.ZipFile(full, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in entries:
                z.writestr(name, data)

    def environment(self, env=None):
        """The environment of a run on this drive, `env` added."""
        environment = dict(os.environ)
        environment.pop("COMSPEC", None)
        environment["ZEBSCAN_DRIVE_C"] = self.drive
        # The bundled test signatures, whatever clamd or database the machine has.
        environment.setdefault("ZEBSCAN_CLAMD_CONF", "/dev/null")
        environment.setdefault("ZEBSCAN_SIGNATURES", SIGNATURES)
        # The archives of a test are made a moment before its run.
        environment.setdefault("ZEBSCAN_SETTLE_SECONDS", "0")
        environment.update(env or {})
        return environment

    def start_zebscan(self, env=None, args=()):
        """A run started in the background; `finish_zebscan` waits for it."""
        process = subprocess.Popen([ZEBSCAN, *args], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=self.environment(env), cwd=self.drive)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    @staticmethod
    def finish_zebscan(process, timeout=120):
        stdout, stderr = process.communicate(timeout=timeout)
        return Result(process.returncode, stdout, stderr)

    def run_zebscan(self, stdin=b"", env=None, cwd=None, file_size_limit=None, args=()):
        environment = self.environment(env)

        def limit_file_size():
            # Writes past the limit fail with EFBIG, as a full disk fails them.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        done = subprocess.run([ZEBSCAN, *args], input=stdin, capture_output=True,
                              env=environment, cwd=cwd or self.drive, timeout=120,
                              preexec_fn=limit_file_size if file_size_limit is not None else None)
        return Result(done.returncode, done.stdout, done.stderr)

    def log_lines(self, name="RUZUVI/RUN.LOG"):
        text = self.read(name).decode("cp437")
        self.assertTrue(text.endswith("\r\n"), text)
        return text[:-2].split("\r\n")

    def home_files(self):
        return sorted(os.listdir(self.home))
