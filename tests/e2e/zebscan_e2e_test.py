"""End-to-end runs of zebscan: start-up, the frame of the run and its end."""
import fcntl
import os
import re
import shutil
import stat
import unittest

from drive import ADDRESS, FULL_BLOCK, DriveTest

TIME = r"\d\d:\d\d:\d\d"
DATE = r"\d\d-\d\d-\d{4}"


def banner_row(text):
    return text.ljust(57) + FULL_BLOCK


class StartUpTest(DriveTest):
    def test_missing_home_directory_is_fatal_path_not_found(self):
        shutil.rmtree(self.home)
        result = self.run_zebscan()
        self.assertEqual(result.status, 255)
        self.assertEqual(result.row(1), "")
        self.assertRegex(result.row(2), "^Path not found" + ADDRESS.pattern)
        self.assertEqual(sorted(os.listdir(self.drive)), ["QUAR", "UP"])

    def test_failures_before_the_log_is_open_are_fatal_bad_file_name(self):
        cases = {
            "no configuration": None,
            "empty configuration": b"",
            "three values": b"C:\\UP\r\nC:\\RUZUVI\\RUN.LOG\r\nC:\\QUAR\r\n",
            "lines ending in LF alone": b"C:\\UP\nC:\\RUZUVI\\RUN.LOG\nC:\\QUAR\nN\n",
            "Ctrl-Z before the fourth value": b"C:\\UP\r\nRUN.LOG\r\nC:\\QUAR\r\n\x1aN\r\n",
            "log in a missing directory": b"C:\\UP\r\nC:\\NODIR\\RUN.LOG\r\nC:\\QUAR\r\nN\r\n",
            "log path is a directory": b"C:\\UP\r\nC:\\QUAR\r\nC:\\QUAR\r\nN\r\n",
            "empty log path": b"C:\\UP\r\n\r\nC:\\QUAR\r\nN\r\n",
        }
        for name, config in cases.items():
            with self.subTest(name):
                cfg = os.path.join(self.home, "ruzuvi.cfg")
                if os.path.exists(cfg):
                    os.remove(cfg)
                if config is not None:
                    self.write("RUZUVI/ruzuvi.cfg", config)
                before = self.home_files()
                result = self.run_zebscan()
                self.assertEqual(result.status, 255)
                self.assertEqual(result.row(1), banner_row(" ZEBScan ( Quorvale zip virus SCANer )"))
                self.assertEqual(result.row(2), banner_row(" Version 1.00b"))
                self.assertEqual(result.row(5), FULL_BLOCK * 58)
                self.assertEqual(result.row(6), "Reading RUZUVI.CFG file........")
                self.assertEqual(result.row(7), "")
                self.assertRegex(result.row(8), "^Bad file name or number" + ADDRESS.pattern)
                self.assertEqual(self.home_files(), before)  # nothing written

    def test_a_read_only_log_is_fatal_and_left_alone(self):
        self.config()
        self.write("RUZUVI/RUN.LOG", b"old run\r\n")
        os.chmod(self.path("RUZUVI/RUN.LOG"), stat.S_IRUSR)
        result = self.run_zebscan()
        self.assertEqual(result.status, 255)
        self.assertRegex(result.row(8), "^Bad file name or number")
        self.assertEqual(self.read("RUZUVI/RUN.LOG"), b"old run\r\n")

    def test_a_log_held_by_another_run_stops_this_one_untouched(self):
        self.config()
        self.write("RUZUVI/RUN.LOG", b"first run in progress\r\n")
        with open(self.path("RUZUVI/RUN.LOG"), "ab") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = self.run_zebscan()
        self.assertEqual(result.status, 255)
        self.assertRegex(result.row(8), "^Bad file name or number")
        self.assertEqual(self.read("RUZUVI/RUN.LOG"), b"first run in progress\r\n")
        self.assertEqual(self.home_files(), ["RUN.LOG", "ruzuvi.cfg"])


class EmptyRunTest(DriveTest):
    def expected_log(self, target="C:\\UP"):
        return [
            rf"ZEBScan run on {TIME} on {DATE} on Target Directory {re.escape(target)}",
            "",
            "\\*\\*\\* An error occured with the above file: 53 ",
            rf"ZEBScan finished on {TIME} on {DATE} ---",
            " ",
            rf"ZEBScan run on {DATE} Start:{TIME} End:{TIME}",
            " \\(Before\\)",
            " \\(After\\)",
            "Possible Bad or Infected Files: 0 ",
            "_" * 76,
        ]

    def assert_log(self, lines, patterns):
        self.assertEqual(len(lines), len(patterns), lines)
        for line, pattern in zip(lines, patterns):
            self.assertRegex(line, "^" + pattern + "$")

    def test_an_empty_target_directory_runs_to_the_summary(self):
        self.config()
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assert_log(self.log_lines(), self.expected_log())
        self.assertEqual(result.row(1), banner_row(" ZEBScan ( Quorvale zip virus SCANer )")
                         + "   Total ZIPs: 0")
        self.assertEqual(result.row(2), banner_row(" Version 1.00b") + "  Doing File#:")
        self.assertEqual(result.row(3)[58:], "    Bad Files:")
        self.assertEqual(result.row(6), "Reading RUZUVI.CFG file........")
        self.assertEqual(result.row(7), "Reading Directory of C:\\UP")
        self.assertEqual(result.row(8), "Done !......")
        self.assertEqual(result.row(10), "\u25a0" * 78)
        self.assertRegex(result.row(11), rf"^ZEBScan run on {DATE} Start:{TIME} End:{TIME}$")
        self.assertEqual(result.row(12), "-" * 61)
        self.assertEqual(result.row(13), " (Before)")
        self.assertEqual(result.row(14), " (After)")
        self.assertEqual(result.row(15), "Possible Bad or Infected Files: 0")
        self.assertEqual(result.row(16), "\u25a0" * 78)
        self.assertEqual(result.row(22), " ** An Error Occured with  in  : 53")
        self.assertEqual(result.row(23), "")
        self.assertEqual(self.home_files(), ["RUN.LOG", "ruzuvi.cfg", "ruzuvi.rpt"])
        report = self.read("RUZUVI/ruzuvi.rpt").decode("cp437").split("\r\n")
        self.assertEqual(report[0], "\u25a0" * 78)
        self.assertEqual(report[2:7], ["-" * 61, " (Before)", " (After)",
                                       "Possible Bad or Infected Files: 0 ", "\u25a0" * 78])
        self.assertEqual(report[7], "")

    def test_four_values_on_one_line_read_as_four_lines(self):
        self.write("RUZUVI/ruzuvi.cfg", b"  C:\\UP , RUN.LOG,C:\\QUAR, Y \r\nignored\r\n")
        result = self.run_zebscan()
        self.assertEqual(result.status, 0)
        self.assert_log(self.log_lines(), self.expected_log())

    def test_two_runs_append_to_one_log(self):
        self.config()
        self.run_zebscan()
        self.run_zebscan()
        lines = self.log_lines()
        self.assertEqual(len(lines), 20)
        self.assert_log(lines[10:], self.expected_log())

    def test_the_run_starts_from_any_working_directory(self):
        self.config()
        result = self.run_zebscan(cwd=self.path("UP"))
        self.assertEqual(result.status, 0)
        self.assert_log(self.log_lines(), self.expected_log())


if __name__ == "__main__":
    unittest.main()
