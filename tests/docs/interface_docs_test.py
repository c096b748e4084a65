"""One source for the operator's interface: `zebscan --help` is the table of
the options, the exit statuses and the settings (environment variables),
and the manual page, the README and the operator's guide must list exactly
the same. Every variable the code reads or sets must be either such a
setting or one of the guide's internal settings, which the others leave
out. The README's and the guide's cron line is the packaged example's.

Run by CTest (zebscan_docs) with ZEBSCAN_BUILD set.
"""
import os
import re
import subprocess
import unittest

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "../.."))
BUILD = os.path.realpath(os.environ.get("ZEBSCAN_BUILD", os.path.join(SOURCE, "build")))
ZEBSCAN = os.path.join(BUILD, "bin", "zebscan")
NAME = re.compile(r"\b(?:ZEBSCAN_[A-Z0-9_]*[A-Z0-9]|COMSPEC|PATH|TMPDIR|LC_ALL|LC_CTYPE|LANG)\b")
# A drive's variable stands for the whole range C: to Z:.
DRIVE = re.compile(r"^ZEBSCAN_DRIVE_[A-Z]?$")


def source_text(relative):
    with open(os.path.join(SOURCE, relative), encoding="utf-8") as f:
        return f.read()


def status_key(text):
    return re.sub(r"\s+", "", text)


def names_in(text):
    return {n for n in NAME.findall(text) if not DRIVE.match(n)} | (
        {"ZEBSCAN_DRIVE_C", "ZEBSCAN_DRIVE_Z"} if "ZEBSCAN_DRIVE_" in text else set())


def options_in(text):
    return {t for t in re.split(r"[\s,`]+", text.replace("\\-", "-")) if t.startswith("-")}


class Interface:
    """The options, the statuses and the settings one document lists."""

    def __init__(self, options, statuses, settings):
        self.options, self.statuses, self.settings = set(options), set(statuses), set(settings)


def help_text():
    done = subprocess.run([ZEBSCAN, "--help"], capture_output=True, timeout=30)
    assert done.returncode == 0 and done.stderr == b"", done
    return done.stdout.decode()


def help_interface(text):
    """Each section of --help ("Options:", "Exit status:", "Settings
    (environment):") holds entries: two spaces, the entry's name column, two
    or more spaces and its meaning, or the meaning on the lines below."""
    sections, current = {}, None
    for line in text.splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            current = sections.setdefault(line[:-1], [])
        elif current is not None and re.match(r"^  \S", line):
            current.append(re.split(r"\s{2,}", line.strip())[0])
        elif not line:
            current = None
    return Interface(options_in(" ".join(sections["Options"])),
                     {status_key(e) for e in sections["Exit status"]},
                     names_in(" ".join(sections["Settings (environment)"])))


def man_sections():
    sections, current = {}, None
    for line in source_text("docs/zebscan.1").splitlines():
        if line.startswith(".SH "):
            current = sections.setdefault(line[4:].strip('"'), [])
        elif current is not None:
            current.append(line)
    return sections


def man_tags(lines):
    """The tag line of each .TP paragraph, without its font macro."""
    tags = []
    for before, line in zip(lines, lines[1:]):
        if before == ".TP":
            tags.append(re.sub(r"^\.[BIR]{1,2} ", "", line).replace('"', "").replace("\\-", "-"))
    return tags


def man_interface():
    s = man_sections()
    return Interface(options_in(" ".join(man_tags(s["OPTIONS"]))),
                     {status_key(t) for t in man_tags(s["EXIT STATUS"])},
                     names_in(" ".join(man_tags(s["ENVIRONMENT"]))))


def markdown_sections(relative):
    sections, current = {}, None
    for line in source_text(relative).splitlines():
        if line.startswith("## "):
            current = sections.setdefault(line[3:], [])
        elif current is not None:
            current.append(line)
    return sections


def tables(lines):
    """The first column of each table of a section, in order."""
    found, rows = [], None
    for line in lines + [""]:
        if line.startswith("|"):
            if rows is None:
                rows = []
            elif not line.startswith("|---"):
                rows.append(line.split("|")[1].strip())
        elif rows is not None:
            found.append(rows[1:] if rows and rows[0] == "" else rows)
            rows = None
    return found


def readme_interface():
    options, statuses, settings = tables(markdown_sections("README.md")["Options, exit status, settings"])
    return Interface(options_in(" ".join(options)), {status_key(s) for s in statuses},
                     names_in(" ".join(settings)))


def guide_interface():
    s = markdown_sections("docs/operator.md")
    return Interface(options_in(" ".join(tables(s["Options"])[0])),
                     {status_key(t) for t in tables(s["Exit status"])[0]},
                     names_in(" ".join(tables(s["Environment"])[0])))


def guide_internal_settings():
    return names_in(" ".join(tables(markdown_sections("docs/operator.md")["Internal settings"])[0]))


def names_in_code():
    """Every ZEBSCAN_ variable named in the programs' sources (not their
    tests, fuzzers or benchmarks)."""
    found = set()
    for top in ("src", "platform"):
        for folder, dirs, files in os.walk(os.path.join(SOURCE, top)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "bench")]
            for name in files:
                if name.endswith((".cpp", ".h")) and not name.endswith(("_test.cpp", "_test.h")):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        text = f.read()
                    found |= {n for n in re.findall(r'"(ZEBSCAN_[A-Z0-9_]*)', text)
                              if not DRIVE.match(n) and n != "ZEBSCAN_"}
    return found


class OneSourceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.help = help_interface(help_text())

    def test_the_help_lists_the_options_statuses_and_settings(self):
        self.assertEqual(self.help.options, {"--upload", "--check", "-h", "--help", "--version"})
        self.assertEqual(self.help.statuses, {"0", "1", "2", "255", "128+signal"})
        self.assertIn("ZEBSCAN_SETTLE_SECONDS", self.help.settings)

    def test_every_document_lists_what_the_help_lists(self):
        for document, interface in (("docs/zebscan.1", man_interface()),
                                    ("README.md", readme_interface()),
                                    ("docs/operator.md", guide_interface())):
            with self.subTest(document):
                self.assertEqual(interface.options, self.help.options, "options")
                self.assertEqual(interface.statuses, self.help.statuses, "exit statuses")
                self.assertEqual(interface.settings, self.help.settings, "settings")

    def test_every_variable_of_the_code_is_a_setting_or_an_internal_one(self):
        code = names_in_code()
        internal = guide_internal_settings()
        self.assertEqual(internal & self.help.settings, set(), "internal settings in --help")
        self.assertEqual(code - self.help.settings - internal, set(), "undocumented")
        self.assertEqual({n for n in self.help.settings | internal
                          if n.startswith("ZEBSCAN_") and not n.startswith("ZEBSCAN_DRIVE_")}
                         - code, set(), "documented but never read")

    def test_internal_settings_stay_in_their_own_section(self):
        internal = guide_internal_settings()
        self.assertTrue({"ZEBSCAN_RUN_CPUS", "ZEBSCAN_SCAN_SERVICE", "ZEBSCAN_SCAN_UPLOAD",
                         "ZEBSCAN_DELETE_IDENTITY"} <= internal, internal)
        for title, lines in markdown_sections("docs/operator.md").items():
            if title != "Internal settings":
                with self.subTest(title):
                    self.assertEqual(names_in("\n".join(lines)) & internal, set())
        for document in ("README.md", "docs/zebscan.1"):
            with self.subTest(document):
                self.assertEqual(names_in(source_text(document)) & internal, set())


class PackagedCronLineTest(unittest.TestCase):
    def test_the_readme_and_the_guide_show_the_packaged_cron_line(self):
        example = [line for line in source_text("packaging/zebscan.cron.in").splitlines()
                   if line and not line.startswith(("#", "SHELL="))]
        self.assertEqual(len(example), 1, example)
        packaged = example[0].replace("@ZEBSCAN_BINDIR@", "/usr/bin")
        for document in ("README.md", "docs/operator.md"):
            with self.subTest(document):
                shown = [line.strip() for line in source_text(document).splitlines()
                         if re.match(r"^    0 3 \* \* \* zebscan cd ", line)]
                self.assertEqual(shown, [packaged])


class GuideContentsTest(unittest.TestCase):
    def test_the_contents_list_every_section_in_order(self):
        text = source_text("docs/operator.md")
        headings = [line[3:] for line in text.splitlines()
                    if line.startswith("## ") and line != "## Contents"]
        listed = re.findall(r"^- \[(.*)\]\(#([^)]*)\)$", "\n".join(
            markdown_sections("docs/operator.md")["Contents"]), re.M)
        self.assertEqual([title for title, _ in listed], headings)
        for title, anchor in listed:
            # The anchor GitHub and most renderers give a heading.
            self.assertEqual(anchor, re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-"))


class VersionTest(unittest.TestCase):
    """One version, the project's (CMakeLists.txt): --version prints it and
    the manual page's header names it."""

    def test_the_version_is_the_projects(self):
        project = re.search(r"^project\(zebscan VERSION ([0-9.]+) ", source_text("CMakeLists.txt"),
                            re.M).group(1)
        done = subprocess.run([ZEBSCAN, "--version"], capture_output=True, timeout=30)
        self.assertEqual((done.returncode, done.stdout), (0, f"zebscan {project}\n".encode()))
        header = source_text("docs/zebscan.1").splitlines()[0]
        self.assertIn(f'"ZEBScan {project}"', header)


class UsageErrorTest(unittest.TestCase):
    """A usage error is one line on standard error and status 2; its twin,
    --help, prints the whole text on standard output."""

    def test_a_usage_error_is_one_line(self):
        synopsis = help_text().splitlines()[0].removeprefix("Usage: ")
        for args in (["--bogus"], ["-x"], ["--check", "--help"], ["--upload"]):
            with self.subTest(args):
                done = subprocess.run([ZEBSCAN] + args, capture_output=True, timeout=30,
                                      cwd="/", env={"PATH": "/usr/bin:/bin"})
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("zebscan: "), lines)
                self.assertTrue(lines[0].endswith("; usage: " + synopsis), lines)
                if args == ["--upload"]:
                    self.assertIn("--upload needs the path of the upload", lines[0])

    def test_the_manual_page_shows_the_synopsis_of_the_help(self):
        synopsis = help_text().splitlines()[0].removeprefix("Usage: ")
        lines = man_sections()["SYNOPSIS"]
        text = " ".join(re.sub(r"^\.B ", "", line) for line in lines)
        text = re.sub(r"\\f[BIR]", "", text).replace("\\-", "-")
        self.assertEqual(text, synopsis)

    def test_help_goes_to_standard_output(self):
        done = subprocess.run([ZEBSCAN, "--help"], capture_output=True, timeout=30)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertGreater(len(done.stdout.splitlines()), 20)


if __name__ == "__main__":
    unittest.main()
