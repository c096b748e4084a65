"""The Debian package end to end: scripts/package.sh builds it and lintian
passes it; it is installed into a throw-away root, runs a night on a demo
drive as the packaged unit runs it, and is removed and purged, and what is
left in the root is checked.

The throw-away root is this machine's root with every change going to a
directory of the test's: an overlay mounted, for each command, in a mount
namespace of that command's own, which the command is chrooted into. dpkg,
adduser and the maintainer scripts run for real in there, and nothing
outside changes. It needs root (mount namespaces); without it, or without
dpkg-deb and lintian, the test (or its part in the root) is skipped and
says why.

Run by CTest (zebscan_package_e2e) with ZEBSCAN_PACKAGE_BUILD set to the
package's build directory.
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest


SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "../.."))
PACKAGE_BUILD = os.environ.get("ZEBSCAN_PACKAGE_BUILD", os.path.join(SOURCE, "build-package"))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import make_demo_drive  # noqa: E402

# The test's own files in the root: a systemctl that writes down what it was
# asked, since no systemd runs in there, and a policy-rc.d that lets the
# maintainer scripts ask it (a container's may refuse everything).
TEST_DIR = "zebscan-test"
FAKE_SYSTEMCTL = "#!/bin/sh\necho \"$*\" >> /zebscan-test/systemctl.calls\n"
POLICY = "/usr/sbin/policy-rc.d"
MAINTAINER_PATH = "/zebscan-test/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# What dpkg and the user database keep of any package: not the package's
# leftovers.
BOOKKEEPING = ("var/lib/dpkg/", "var/log/dpkg.log", "var/log/apt/", "var/cache/debconf/",
               "var/cache/man/", "var/lib/man-db/", "etc/passwd", "etc/group", "etc/shadow",
               "etc/gshadow", "etc/subuid", "etc/subgid", "etc/.pwd.lock", "run/", TEST_DIR + "/",
               POLICY[1:])
TIMER_LINK = "/etc/systemd/system/timers.target.wants/zebscan.timer"
# The package is built with a version of its own (scripts/package.sh
# VERSION), which the package and `zebscan --version` must both carry.
VERSION = "1.1.0+packagetest"


def missing_tools(tools):
    for tool in tools:
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    return None


def why_no_throw_away_root():
    reason = missing_tools(("dpkg", "unshare", "chroot", "setpriv", "runuser"))
    if reason:
        return reason
    if os.geteuid() != 0:
        return "needs root for the throw-away root (a mount namespace with an overlay of /)"
    if subprocess.run(["dpkg-query", "-W", "zebscan"], capture_output=True).returncode == 0:
        return "zebscan is installed on this machine, so the root would start with it"
    return None


def setUpModule():
    global DEB, PACKAGE_OUTPUT
    reason = missing_tools(("dpkg-deb", "dpkg-shlibdeps", "lintian", "cmake", "cpack"))
    if reason:
        raise unittest.SkipTest(reason)
    environment = dict(os.environ, ZEBSCAN_SKIP_INSTALL_DEPS="1",
                       JOBS=os.environ.get("JOBS", "4"))
    done = subprocess.run([os.path.join(SOURCE, "scripts/package.sh"), VERSION, PACKAGE_BUILD],
                          capture_output=True, env=environment, timeout=1500)
    PACKAGE_OUTPUT = done.stdout.decode() + done.stderr.decode()
    if done.returncode != 0:
        raise AssertionError(f"scripts/package.sh ended with {done.returncode}:\n"
                             + PACKAGE_OUTPUT[-6000:])
    debs = [n for n in os.listdir(PACKAGE_BUILD) if n.startswith("zebscan_") and n.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError(f"scripts/package.sh left {debs} in {PACKAGE_BUILD}")
    DEB = os.path.join(PACKAGE_BUILD, debs[0])


class ThrowAwayRoot:
    """This machine's root seen through an overlay whose upper directory
    takes every change; `run` chroots a command into it."""

    MOUNT = ('mount -t overlay overlay -o "lowerdir=/,upperdir=$1,workdir=$2" "$3" && '
             'mount --rbind /dev "$3/dev" && mount --rbind /proc "$3/proc" && '
             'root=$3 && shift 3 && exec chroot "$root" "$@"')

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="zebscan-root-")
        for d in ("upper", "work", "merged"):
            os.mkdir(os.path.join(self.base, d))
        self.upper = os.path.join(self.base, "upper")

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def run(self, command, env=None, stdin=b""):
        layers = [os.path.join(self.base, d) for d in ("upper", "work", "merged")]
        environment = {"PATH": MAINTAINER_PATH, "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               self.MOUNT, "sh"] + layers + command,
                              input=stdin, capture_output=True, env=environment, timeout=300)
        done.stdout = done.stdout.decode("utf-8", "replace")
        done.stderr = done.stderr.decode("utf-8", "replace")
        return done

    def changed(self, path):
        """The root's PATH as the overlay's upper directory holds it: what
        the commands made or changed there."""
        return os.path.join(self.upper, path.lstrip("/"))

    def write(self, path, data, mode=0o644):
        full = self.changed(path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, mode)

    def leftovers(self):
        """Every file, link or whiteout the commands left, and every
        directory they made, below the root, but dpkg's and the user
        database's bookkeeping."""
        left = []
        for top, dirs, files in os.walk(self.upper):
            for name in dirs + files:
                full = os.path.join(top, name)
                relative = os.path.relpath(full, self.upper)
                if (relative + "/").startswith(BOOKKEEPING):
                    continue
                if stat.S_ISDIR(os.lstat(full).st_mode) and os.path.isdir("/" + relative):
                    continue  # a directory of this machine that only got copied up
                left.append(relative)
        return sorted(left)


class DebianPackageTest(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        self.assertIn("lintian: no errors, no warnings", PACKAGE_OUTPUT)
        tags = [line for line in PACKAGE_OUTPUT.splitlines() if line[:3] in ("E: ", "W: ")]
        self.assertEqual(tags, [], PACKAGE_OUTPUT)
        contents = subprocess.run(["dpkg-deb", "--contents", DEB], capture_output=True,
                                  check=True).stdout.decode()
        self.assertIn("./usr/share/lintian/overrides/zebscan", contents)
        self.assertIn("./usr/libexec/zebscan/signatures/", contents)
        scripts = subprocess.run(["dpkg-deb", "--info", DEB], capture_output=True,
                                 check=True).stdout.decode()
        for script in ("postinst", "prerm", "postrm"):
            self.assertIn(f" {script} ", scripts)

    def test_the_package_and_its_program_carry_the_version_given(self):
        version = subprocess.run(["dpkg-deb", "--field", DEB, "Version"], capture_output=True,
                                 check=True).stdout.decode().strip()
        self.assertEqual(version, VERSION)
        self.assertTrue(DEB.endswith(f"zebscan_{VERSION}_" + DEB.rsplit("_", 1)[1]), DEB)
        program = subprocess.run([os.path.join(PACKAGE_BUILD, "bin", "zebscan"), "--version"],
                                 capture_output=True, check=True).stdout.decode()
        self.assertEqual(program, f"zebscan {VERSION}\n")
        manual = subprocess.run(["sh", "-c", f"gzip -dc {PACKAGE_BUILD}/packaging/zebscan.1.gz"],
                                capture_output=True, check=True).stdout.decode()
        self.assertIn(f'"ZEBScan {VERSION}"', manual.splitlines()[0])


class PackageLifeTest(unittest.TestCase):
    """Install, a night, remove, purge, install again and purge with the
    logs, in one throw-away root."""

    def setUp(self):
        reason = why_no_throw_away_root()
        if reason:
            self.skipTest(reason)
        self.root = ThrowAwayRoot()
        if self.root.run(["true"]).returncode != 0:
            self.root.remove()
            self.skipTest("no overlay of / can be mounted in a mount namespace here")
        self.root.write(f"/{TEST_DIR}/bin/systemctl", FAKE_SYSTEMCTL.encode(), 0o755)
        self.root.write(POLICY, b"#!/bin/sh\nexit 0\n", 0o755)
        os.makedirs(self.root.changed("/run/systemd/system"))  # as if systemd ran
        shutil.copy(DEB, self.root.changed(f"/{TEST_DIR}/"))
        self.deb = f"/{TEST_DIR}/{os.path.basename(DEB)}"

    def tearDown(self):
        self.root.remove()

    def dpkg(self, *args, env=None):
        done = self.root.run(["dpkg"] + list(args), env=env)
        self.assertEqual(done.returncode, 0, f"dpkg {' '.join(args)}:\n{done.stdout}{done.stderr}")
        return done

    def exists(self, path):
        return self.root.run(["test", "-e", path]).returncode == 0

    def read(self, path):
        done = self.root.run(["cat", path])
        self.assertEqual(done.returncode, 0, f"{path}: {done.stderr}")
        return done.stdout

    def systemctl_calls(self):
        calls = self.root.changed(f"/{TEST_DIR}/systemctl.calls")
        if not os.path.exists(calls):
            return []
        with open(calls) as f:
            return f.read().splitlines()

    def unit_settings(self):
        """The packaged service's settings that a run depends on, each
        name with its values in order."""
        settings = {}
        for line in self.read("/lib/systemd/system/zebscan.service").splitlines():
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
        return settings

    @staticmethod
    def bundled_signatures():
        """The bundled test signatures, whatever clamd or database this
        machine has; every upload judged at once."""
        return {"ZEBSCAN_SIGNATURES": "/usr/libexec/zebscan/signatures",
                "ZEBSCAN_CLAMD_CONF": "/dev/null", "ZEBSCAN_SETTLE_SECONDS": "0"}

    def run_a_night(self, umask=None):
        """One run as the packaged unit starts it (its user, working
        directory, environment, capabilities, umask unless another is given
        and standard output), with the bundled test signatures."""
        unit = self.unit_settings()
        if umask:
            unit["UMask"] = [umask]
        environment = dict(v.split("=", 1) for v in unit["Environment"])
        environment.update(self.bundled_signatures(), PATH="/usr/bin:/bin")
        screen = unit["StandardOutput"][0].removeprefix("truncate:")
        user = unit["User"][0]
        # The one capability the unit keeps, which lets leases see every writer.
        self.assertEqual(unit["AmbientCapabilities"], ["CAP_LEASE"])
        self.assertEqual(unit["CapabilityBoundingSet"], ["CAP_LEASE"])
        command = ["env", "-i"] + [f"{k}={v}" for k, v in environment.items()] + [
            "setpriv", f"--reuid={user}", f"--regid={unit['Group'][0]}", "--clear-groups",
            "--inh-caps=+lease", "--ambient-caps=+lease", "sh", "-c", 'umask "$1" && cd "$2" && exec $3 > "$4"', "sh", unit["UMask"][0],
            unit["WorkingDirectory"][0], unit["ExecStart"][0], screen]
        return self.root.run(command), screen

    def put_demo_uploads(self):
        demo = tempfile.mkdtemp(prefix="zebscan-demo-")
        try:
            make_demo_drive.main(os.path.join(demo, "drive"))
            uploads = os.path.join(demo, "drive", "UPLOADS")
            target = self.root.changed("/var/lib/zebscan/UPLOADS")
            owner = os.stat(target)
            names = sorted(os.listdir(uploads))
            for name in names:
                shutil.copy2(os.path.join(uploads, name), target)
                os.chown(os.path.join(target, name), owner.st_uid, owner.st_gid)
            return names
        finally:
            shutil.rmtree(demo, ignore_errors=True)

    def listing(self, path):
        return sorted(os.listdir(self.root.changed(path)))

    @staticmethod
    def shared_group_recipe():
        """The guide's commands that share the drive with the board's user."""
        with open(os.path.join(SOURCE, "docs/operator.md"), encoding="utf-8") as f:
            text = f.read()
        after = text[text.index("**The shared group.**"):]
        lines = after.split("\n\n")[1].splitlines()
        assert all(line.startswith("    ") for line in lines), lines
        return [line[4:] for line in lines]

    def as_board_user(self, command, directory="/var/lib/zebscan"):
        """`command` in `directory` (the drive's root) as the board's user
        bbs, with its groups and the umask the guide asks for."""
        environment = dict(self.bundled_signatures(), PATH="/usr/bin:/bin",
                           ZEBSCAN_DRIVE_C="/var/lib/zebscan",
                           ZEBSCAN_EVENTS="/var/log/zebscan/events.jsonl")
        return self.root.run(
            ["env", "-i"] + [f"{k}={v}" for k, v in environment.items()] +
            ["setpriv", "--reuid=bbs", "--regid=bbs", "--init-groups", "sh", "-c",
             f"umask 007 && cd {directory} && {command}"])

    def test_the_shared_group_lets_the_boards_user_check_and_run(self):
        self.dpkg("--install", self.deb)
        made = self.root.run(["adduser", "--system", "--group", "--no-create-home", "bbs"])
        self.assertEqual(made.returncode, 0, made.stderr)
        # Before the recipe the board's user cannot even reach the drive.
        before = self.as_board_user("zebscan --check", directory="/")
        self.assertEqual(before.returncode, 1, before.stdout + before.stderr)
        self.assertIn("cannot be reached by this user: permission", before.stderr)
        recipe = self.root.run(["sh", "-ec", "\n".join(self.shared_group_recipe())])
        self.assertEqual(recipe.returncode, 0, recipe.stdout + recipe.stderr)
        check = self.as_board_user("zebscan --check")
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotIn("FAILED", check.stdout + check.stderr)
        # A night as the board's user, then one of the unit: each replaces
        # and appends to what the other made.
        self.put_demo_uploads()
        night = self.as_board_user("zebscan > /dev/null")
        self.assertEqual(night.returncode, 0, night.stderr)
        self.assertIn("TESTVIR.ZIP was moved to quarantine", night.stderr)
        self.assertEqual(self.listing("/var/lib/zebscan/QUARANT"), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        dropin = self.read("/etc/systemd/system/zebscan.service.d/shared-group.conf")
        umask = next(l.split("=", 1)[1] for l in dropin.splitlines() if l.startswith("UMask="))
        self.put_demo_uploads()
        unit_night, _ = self.run_a_night(umask=umask)
        self.assertEqual(unit_night.returncode, 0, unit_night.stderr)
        again = self.as_board_user("zebscan --check")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)

    def test_install_a_night_remove_and_purge(self):
        # Install: the programs, a ready drive owned by the user zebscan,
        # nothing enabled or started.
        self.dpkg("--install", self.deb)
        for path in ("/usr/bin/zebscan", "/usr/libexec/zebscan/pkunzip",
                     "/usr/libexec/zebscan/signatures", "/etc/logrotate.d/zebscan",
                     "/lib/systemd/system/zebscan.timer", "/usr/share/man/man1/zebscan.1.gz"):
            self.assertTrue(self.exists(path), path)
        self.assertIn("zebscan:", self.read("/etc/passwd"))
        self.assertEqual(self.read("/var/lib/zebscan/RUZUVI/ruzuvi.cfg"),
                         "C:\\UPLOADS\r\nC:\\RUZUVI\\RUZUVI.LOG\r\nC:\\QUARANT\r\nN\r\n")
        self.assertFalse(self.exists(TIMER_LINK))
        self.assertFalse(any(c.split()[:1] in (["start"], ["enable"], ["restart"])
                             for c in self.systemctl_calls()), self.systemctl_calls())

        # The setup check of the quick start passes on the packaged drive.
        check = self.root.run(["sh", "-c", "cd /var/lib/zebscan && runuser -u zebscan -- env "
                               "ZEBSCAN_DRIVE_C=/var/lib/zebscan zebscan --check"],
                              env=self.bundled_signatures())
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotIn("FAILED", check.stdout)

        # The operator enables the timer, as `systemctl enable` does.
        enable = self.root.run(["sh", "-c", f"mkdir -p {os.path.dirname(TIMER_LINK)} && "
                                f"ln -s /lib/systemd/system/zebscan.timer {TIMER_LINK}"])
        self.assertEqual(enable.returncode, 0, enable.stderr)

        # A night on the demo uploads.
        uploads = self.put_demo_uploads()
        self.assertEqual(uploads, ["BROKEN.ZIP", "DOCS.ZIP", "GAMES.ZIP", "TESTVIR.ZIP"])
        night, screen = self.run_a_night()
        self.assertEqual(night.returncode, 0, night.stderr)
        self.assertIn("BROKEN.ZIP was moved to quarantine", night.stderr)
        self.assertIn("TESTVIR.ZIP was moved to quarantine", night.stderr)
        self.assertIn("FOUND ZEBScan.Test.EICAR.UNOFFICIAL", night.stderr)  # the bundled signatures
        self.assertEqual(self.listing("/var/lib/zebscan/UPLOADS"), ["DOCS.ZIP", "GAMES.ZIP"])
        self.assertEqual(self.listing("/var/lib/zebscan/QUARANT"), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        rows = self.read(screen).split("\n")
        self.assertIn(" Total ZIPs: 4", rows[0])
        events_path = "/var/log/zebscan/events.jsonl"
        events = [json.loads(line) for line in self.read(events_path).splitlines()]
        self.assertEqual([e["event"] for e in events], ["archive"] * 4 + ["run"])
        self.assertEqual(events[-1]["exit_status"], 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.root.changed(events_path)).st_mode), 0o640)

        # Remove: stopped and disabled, the programs gone, the drive, the
        # logs and the configuration files kept.
        self.dpkg("--remove", "zebscan")
        self.assertIn("stop zebscan.timer zebscan.service zebscan-upload.path zebscan-upload.service",
                      self.systemctl_calls())
        self.assertIn("--system daemon-reload", self.systemctl_calls())
        self.assertFalse(os.path.lexists(self.root.changed(TIMER_LINK)), "the timer is enabled")
        for path in ("/usr/bin/zebscan", "/usr/libexec/zebscan", "/lib/systemd/system/zebscan.timer"):
            self.assertFalse(self.exists(path), path)
        self.assertTrue(self.exists("/etc/logrotate.d/zebscan"))
        self.assertEqual(self.listing("/var/lib/zebscan/QUARANT"), ["BROKEN.ZIP", "TESTVIR.ZIP"])

        # Purge: what is left is the drive and the logs, nothing else.
        self.dpkg("--purge", "zebscan")
        self.assertFalse(self.exists("/etc/logrotate.d/zebscan"))
        left = self.root.leftovers()
        self.assertEqual([p for p in left if not p.startswith(("var/lib/zebscan", "var/log/zebscan"))],
                         [], left)
        self.assertIn("var/lib/zebscan/QUARANT/TESTVIR.ZIP", left)
        self.assertIn("var/lib/zebscan/RUZUVI/RUZUVI.LOG", left)
        self.assertIn("var/log/zebscan/events.jsonl", left)
        with open(self.root.changed("/var/lib/zebscan/QUARANT/TESTVIR.ZIP"), "rb") as f:
            self.assertIn(b"eicar.com", f.read())

        # Installed again, the drive is taken as it is; purged when asked,
        # the logs go, the drive stays.
        self.dpkg("--install", self.deb)
        self.assertEqual(self.listing("/var/lib/zebscan/QUARANT"), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        self.dpkg("--purge", "zebscan", env={"ZEBSCAN_PURGE_LOGS": "yes"})
        self.assertFalse(os.path.lexists(self.root.changed("/var/log/zebscan")))
        self.assertEqual(self.listing("/var/lib/zebscan/QUARANT"), ["BROKEN.ZIP", "TESTVIR.ZIP"])
        left = self.root.leftovers()
        self.assertEqual([p for p in left if not p.startswith("var/lib/zebscan")], [], left)


if __name__ == "__main__":
    unittest.main()
