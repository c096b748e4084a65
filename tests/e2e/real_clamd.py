"""A real clamd (Debian clamav-daemon) started by a test: its own directory,
configuration and unix socket, the bundled test signatures as its database;
stopped (and continued first, if a test stopped it) at the end."""
import os
import shutil
import signal
import socket
import subprocess
import time

from drive import SIGNATURES

CLAMD = "/usr/sbin/clamd"
NO_CLAMD = "clamd is not installed: apt-get install clamav-daemon (scripts/install-deps.sh does)"
ALERTS = "AlertExceedsMax yes\nAlertEncryptedArchive yes\n"


def installed():
    return os.access(CLAMD, os.X_OK)


def answers(path):
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(2)
            s.connect(path)
            s.sendall(b"zPING\0")
            return s.recv(16).startswith(b"PONG")
    except OSError:
        return False


class RealClamd:
    def __init__(self, directory, settings=ALERTS):
        """Starts clamd in `directory` with the lines `settings` added to its
        configuration (by default the alerts on; "" leaves Debian's defaults)."""
        self.directory = directory
        self.socket = os.path.join(directory, "clamd.sock")
        self.conf = os.path.join(directory, "clamd.conf")
        os.makedirs(os.path.join(directory, "db"))
        os.makedirs(os.path.join(directory, "tmp"))
        shutil.copy(os.path.join(SIGNATURES, "zebscan-test.ndb"), os.path.join(directory, "db"))
        with open(self.conf, "w") as f:
            f.write(f"Foreground yes\nLocalSocket {self.socket}\n"
                    f"DatabaseDirectory {directory}/db\nTemporaryDirectory {directory}/tmp\n"
                    f"LogFile {directory}/clamd.log\n" + settings)
        self.process = subprocess.Popen([CLAMD, "--config-file=" + self.conf],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not answers(self.socket):
            if self.process.poll() is not None or time.time() > deadline:
                self.stop()
                with open(os.path.join(directory, "clamd.log")) as log:
                    raise RuntimeError("clamd did not start: " + log.read())
            time.sleep(0.02)

    def pause(self):
        self.process.send_signal(signal.SIGSTOP)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            self.process.wait()
