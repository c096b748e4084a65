"""End-to-end: runs killed at random moments, and runs side by side sharing
one quarantine directory. Every archive's bytes end in the quarantine
directory or stay in the upload directory, no partial copy is left, and the
next run completes normally.

ZEBSCAN_STRESS=1 runs the full sizes (8 runs of 50 archives, 10 rounds; 60
kill trials); the default sizes keep the test suite quick."""
import hashlib
import io
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

from drive import EICAR, ZEBSCAN, DriveTest, zip_bytes

FULL = os.environ.get("ZEBSCAN_STRESS") == "1"


def damaged(data):
    data = bytearray(data)
    data[40] ^= 0xFF
    return bytes(data)


def workload(tag, count):
    """`count` archives named A00.ZIP ...: every third infected, every fifth
    damaged, the rest clean; `tag` makes their bytes differ between runs."""
    archives = {}
    for i in range(count):
        body = f"{tag} archive {i} ".encode() * 40
        if i % 3 == 1:
            data = zip_bytes([("readme.txt", body), ("eicar.com", EICAR)])
        else:
            data = zip_bytes([("readme.txt", body), ("docs/more.txt", body)])
        if i % 5 == 4:
            data = damaged(data)
        archives[f"A{i:02d}.ZIP"] = data
    return archives


def digests_in(directory):
    found = []
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            found.append(hashlib.sha256(f.read()).hexdigest())
    return found


def environment(drive):
    env = dict(os.environ, ZEBSCAN_DRIVE_C=drive)
    env.pop("COMSPEC", None)
    return env


class KillTest(DriveTest):
    def test_a_run_killed_at_any_moment_loses_nothing_and_the_next_run_is_normal(self):
        rng = random.Random(20261223)
        trials = 60 if FULL else 6
        outside = tempfile.mkdtemp(prefix="zebscan-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        with open(os.path.join(outside, "witness"), "wb") as f:
            f.write(b"must not change")
        for trial in range(trials):
            with self.subTest(trial=trial):
                self.reset_drive()
                archives = workload(f"trial {trial}", 6)
                for name, data in archives.items():
                    self.write("UP/" + name, data)
                child = subprocess.Popen([ZEBSCAN], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         cwd=self.drive, env=environment(self.drive),
                                         start_new_session=True)
                time.sleep(rng.uniform(0.0, 1.2))
                try:
                    os.killpg(child.pid, signal.SIGKILL)  # as a crash would: the whole group
                except ProcessLookupError:
                    pass
                child.wait()
                self.assert_every_archive_in_one_place(archives)
                result = self.run_zebscan()
                self.assertEqual(result.status, 0, result.stderr)
                self.assert_every_archive_in_one_place(archives)
                self.assertFalse(os.path.exists(self.path("RUZUVI/TEMPDIR")))
                self.assertEqual([n for n in os.listdir(self.path("QUAR"))
                                  if not n.startswith("A")], [])
                # After the second run every infected or damaged archive is moved.
                left = set(digests_in(self.path("UP")))
                for i, (name, data) in enumerate(archives.items()):
                    bad = i % 3 == 1 or i % 5 == 4
                    self.assertEqual(hashlib.sha256(data).hexdigest() in left, not bad, name)
        with open(os.path.join(outside, "witness"), "rb") as f:
            self.assertEqual(f.read(), b"must not change")

    def reset_drive(self):
        for d in ("UP", "QUAR", "RUZUVI"):
            shutil.rmtree(self.path(d), ignore_errors=True)
            os.makedirs(self.path(d))
        self.config()

    def assert_every_archive_in_one_place(self, archives):
        present = digests_in(self.path("UP")) + digests_in(self.path("QUAR"))
        for name, data in archives.items():
            self.assertIn(hashlib.sha256(data).hexdigest(), present, name)


class SharedQuarantineTest(unittest.TestCase):
    def test_runs_side_by_side_never_lose_an_archive_of_the_same_name(self):
        runs, count, rounds = (8, 50, 10) if FULL else (4, 8, 2)
        root = tempfile.mkdtemp(prefix="zebscan-shared-")
        self.addCleanup(shutil.rmtree, root, True)
        quarantine = os.path.join(root, "QUAR")
        os.makedirs(quarantine)
        expected = []
        for rnd in range(rounds):
            drives = []
            for r in range(runs):
                drive = os.path.join(root, f"run{r}")
                shutil.rmtree(drive, ignore_errors=True)
                os.makedirs(os.path.join(drive, "RUZUVI"))
                os.makedirs(os.path.join(drive, "UP"))
                with open(os.path.join(drive, "RUZUVI", "ruzuvi.cfg"), "wb") as f:
                    f.write(b"C:\\UP\r\nC:\\RUZUVI\\RUN.LOG\r\nQ:\\QUAR\r\nN\r\n")
                archives = workload(f"round {rnd} run {r}", count)
                for name, data in archives.items():
                    with open(os.path.join(drive, "UP", name), "wb") as f:
                        f.write(data)
                expected.extend(archives.values())
                drives.append(drive)
            children = []
            for drive in drives:
                env = environment(drive)
                env["ZEBSCAN_DRIVE_Q"] = root
                children.append(subprocess.Popen([ZEBSCAN], stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.PIPE, cwd=drive, env=env))
            for child in children:
                _, err = child.communicate(timeout=900)
                self.assertEqual(child.returncode, 0, err)
            present = digests_in(quarantine)
            for drive in drives:
                present += digests_in(os.path.join(drive, "UP"))
            for data in expected:
                self.assertIn(hashlib.sha256(data).hexdigest(), present)
            self.assertEqual([n for n in os.listdir(quarantine) if not n.startswith("A")], [])
            expected = [d for d in expected if hashlib.sha256(d).hexdigest() in
                        digests_in(quarantine)]


if __name__ == "__main__":
    unittest.main()
