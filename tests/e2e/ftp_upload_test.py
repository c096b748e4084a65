"""End-to-end: a real upload server. pure-ftpd takes uploads with curl and
its pure-uploadscript calls `zebscan --upload` on each, as the operator's
guide sets it up ("An FTP server: pure-ftpd"): a clean, an infected and a
damaged ZIP archive, a text file, and an interrupted transfer that is then
resumed. The test checks where each upload ends and what the check returned.

Everything lives in a temporary directory: pure-ftpd's fixed run-time files
(/run/pure-ftpd.upload.pipe and the like) go to a directory of the test
bind-mounted over /run in a mount namespace of the server's own, and its one
virtual user is in a password file of the test. That needs root (CI runs as
root); without root, pure-ftpd, curl, openssl or unshare the test is skipped
and says why.
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from drive import EICAR, SIGNATURES, ZEBSCAN, zip_bytes

PASSWORD = "board-secret"
NOBODY = 65534
TOOLS = ("pure-ftpd", "pure-uploadscript", "pure-pw", "curl", "openssl", "unshare")


def why_not():
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return f"{tool} is not installed (Debian's pure-ftpd, curl, openssl, util-linux)"
    if os.geteuid() != 0:
        return "needs root to run pure-ftpd in a mount namespace of its own"
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        return "this machine gives no mount namespace (unshare --mount fails)"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def damaged_zip():
    data = bytearray(zip_bytes([("readme.txt", b"clean text " * 50)]))
    data[40] ^= 0xFF  # in the entry's data: a CRC-32 mismatch
    return bytes(data)


class FtpUploadTest(unittest.TestCase):
    def setUp(self):
        reason = why_not()
        if reason:
            self.skipTest(reason)
        self.base = tempfile.mkdtemp(prefix="zebscan-ftp-")
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.drive = self.at("drive")
        self.uploads = self.at("drive", "UPLOADS")
        for d in ("run", "drive/RUZUVI", "drive/UPLOADS", "drive/QUARANT", "files"):
            os.makedirs(self.at(d))
        os.chmod(self.base, 0o755)
        os.chmod(self.drive, 0o755)
        # The board's user owns its uploads; the check runs as root here.
        os.chown(self.uploads, NOBODY, NOBODY)
        with open(self.at("drive/RUZUVI/ruzuvi.cfg"), "wb") as f:
            f.write(b"C:\\UPLOADS\r\nC:\\RUZUVI\\RUZUVI.LOG\r\nC:\\QUARANT\r\nN\r\n")
        self.write_upload_check()
        self.write_virtual_user()
        self.start_server()

    def at(self, *parts):
        return os.path.join(self.base, *parts)

    def write_upload_check(self):
        """The script pure-uploadscript runs with the upload's path: the
        board's check, its exit status written down for the test."""
        script = self.at("upload-check")
        with open(script, "w") as f:
            f.write(f"""#!/bin/sh
cd {self.drive}
env ZEBSCAN_DRIVE_C={self.drive} ZEBSCAN_SETTLE_SECONDS=60 \\
    ZEBSCAN_SIGNATURES={SIGNATURES} ZEBSCAN_CLAMD_CONF=/dev/null \\
    {ZEBSCAN} --upload "$1" > /dev/null 2>> {self.at("check.err")}
echo "$? $1" >> {self.at("results")}
""")
        os.chmod(script, 0o755)

    def write_virtual_user(self):
        """One virtual user, `board`, writing as nobody into the upload
        directory (its root). pure-pw's own hash is made slow on purpose;
        a SHA-512 crypt hash keeps each login quick."""
        hashed = subprocess.run(["openssl", "passwd", "-6", PASSWORD], capture_output=True,
                                check=True, text=True).stdout.strip()
        with open(self.at("pureftpd.passwd"), "w") as f:
            f.write(f"board:{hashed}:{NOBODY}:{NOBODY}::{self.uploads}/./" + ":" * 13 + "\n")
        subprocess.run(["pure-pw", "mkdb", self.at("pureftpd.pdb"), "-f",
                        self.at("pureftpd.passwd")], check=True, capture_output=True)

    def start_server(self):
        self.port = free_port()
        start = (f'mount --bind {self.at("run")} /run && '
                 f'{{ pure-uploadscript -r {self.at("upload-check")} & }} && '
                 f'exec pure-ftpd -S 127.0.0.1,{self.port} -l puredb:{self.at("pureftpd.pdb")} '
                 f'-o -E -H -u 1')
        with open(self.at("server.err"), "wb") as errors:
            self.server = subprocess.Popen(["unshare", "--mount", "--propagation", "private",
                                            "sh", "-c", start], stdout=subprocess.DEVNULL,
                                           stderr=errors, start_new_session=True)
        self.addCleanup(self.stop_server)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.1)
        self.fail("pure-ftpd did not listen: " + open(self.at("server.err")).read())

    def stop_server(self):
        try:
            os.killpg(self.server.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.server.wait(timeout=20)

    def url(self, name):
        return f"ftp://board:{PASSWORD}@127.0.0.1:{self.port}/{name}"

    def put(self, name, data, *options):
        source = self.at("files", name)
        with open(source, "wb") as f:
            f.write(data)
        done = subprocess.run(["curl", "-sS", *options, "-T", source, self.url(name)],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)

    def results(self):
        try:
            with open(self.at("results")) as f:
                return [line.split(" ", 1) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def checked(self, name, times=1):
        """The exit statuses of the checks of `name` once there are `times`."""
        path = os.path.join(self.uploads, name)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            statuses = [int(s) for s, p in self.results() if p == path]
            if len(statuses) >= times:
                return statuses
            time.sleep(0.1)
        self.fail(f"no check of {name}: {self.results()}; {self.errors()}")

    def errors(self):
        try:
            with open(self.at("check.err")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def interrupted_put(self, name, data):
        """A transfer cut off part way, as a dropped line leaves it."""
        source = self.at("files", name)
        with open(source, "wb") as f:
            f.write(data)
        client = subprocess.Popen(["curl", "-sS", "--limit-rate", "100k", "-T", source,
                                   self.url(name)], stderr=subprocess.DEVNULL)
        target = os.path.join(self.uploads, name)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(target) and os.path.getsize(target) >= len(data) // 4:
                break
            time.sleep(0.05)
        client.kill()
        client.wait()

    def test_each_upload_ends_where_it_should_and_a_transfer_resumes(self):
        clean = zip_bytes([("readme.txt", b"a clean text " * 100)])
        infected = zip_bytes([("eicar.com", EICAR)])
        notes = b"Release notes\r\n" * 100
        cases = [("CLEAN.ZIP", clean, 0, "UPLOADS"), ("EVIL.ZIP", infected, 1, "QUARANT"),
                 ("BROKEN.ZIP", damaged_zip(), 1, "QUARANT"), ("notes.txt", notes, 0, "UPLOADS")]
        for name, data, status, ends_in in cases:
            with self.subTest(name):
                self.put(name, data)
                self.assertEqual(self.checked(name), [status], self.errors())
                with open(self.at("drive", ends_in, name), "rb") as f:
                    self.assertEqual(f.read(), data)
                if ends_in == "QUARANT":
                    self.assertFalse(os.path.exists(os.path.join(self.uploads, name)))

        # A transfer broken off: left for the uploader to resume, not
        # quarantined as damaged; the resumed transfer passes whole.
        big = zip_bytes([("data.bin", os.urandom(600_000))])
        self.interrupted_put("BIG.ZIP", big)
        self.assertEqual(self.checked("BIG.ZIP"), [2], self.errors())
        self.assertIn("BIG.ZIP", self.errors())
        self.assertIn("is incomplete and was left for its transfer to resume", self.errors())
        self.assertLess(os.path.getsize(os.path.join(self.uploads, "BIG.ZIP")), len(big))
        self.assertFalse(os.path.exists(self.at("drive/QUARANT/BIG.ZIP")))
        self.put("BIG.ZIP", big, "-C", "-")
        self.assertEqual(self.checked("BIG.ZIP", times=2), [2, 0], self.errors())
        with open(os.path.join(self.uploads, "BIG.ZIP"), "rb") as f:
            self.assertEqual(f.read(), big)
        self.assertEqual(sorted(os.listdir(self.at("drive/QUARANT"))), ["BROKEN.ZIP", "EVIL.ZIP"])


if __name__ == "__main__":
    unittest.main()
