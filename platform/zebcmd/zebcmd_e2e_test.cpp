// The built zebcmd on a temporary drive: every command line the system
// sends, with the files and outputs the system reads back, and the
// quoting, wildcard, redirection and program-start rules behind them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/file_identity.h"
#include "platform/zebcmd/zebcmd_e2e_test_support.h"
#include "test_support/scoped_env.h"

namespace zebcmd::e2e {
namespace {

using Names = std::vector<std::string>;

RunOptions onPath(const std::string& path) {
  RunOptions options;
  options.path = path;
  return options;
}

RunOptions withInput(const std::string& input) {
  RunOptions options;
  options.input = input;
  return options;
}

class Zebcmd : public ::testing::Test {
 protected:
  // An archive directory as the system finds one.
  void makeTargetDirectory() {
    drive.write("ZIPS/b.zip", "bb");
    drive.write("ZIPS/A.ZIP", "aaaa");
    drive.write("ZIPS/c.Zip", "c");
    drive.write("ZIPS/notes.txt", "not an archive");
    drive.write("ZIPS/.hidden.zip", "hidden");
    drive.makeDirectory("ZIPS/SUB.ZIP");
    drive.write("ZIPS/OLD/d.zip", "12345");
  }

  TempDrive drive;
};

// --- The archive list: dir/b, sort, del -------------------------------------

TEST_F(Zebcmd, DirBareGivesOneNamePerLineAndSortOrdersThem) {
  makeTargetDirectory();
  RunResult dir = drive.run(R"(dir/b C:\ZIPS\*.zip > ruzuvi.ls0)");
  EXPECT_EQ(dir.out, "");
  EXPECT_EQ(dir.status, 0);
  // Files and directories (a name beginning with "." is an ordinary file),
  // nothing below.
  EXPECT_EQ(drive.read("RUZUVI/ruzuvi.ls0"),
            ".hidden.zip\r\nA.ZIP\r\nb.zip\r\nc.Zip\r\nSUB.ZIP\r\n");

  drive.write("RUZUVI/ruzuvi.ls0", "c.Zip\r\nSUB.ZIP\r\nA.ZIP\r\nb.zip\r\n");
  RunResult sort = drive.run("sort < ruzuvi.ls0 > ruzuvi.lst");
  EXPECT_EQ(sort.out, "");
  EXPECT_EQ(drive.read("RUZUVI/ruzuvi.lst"), "A.ZIP\r\nb.zip\r\nc.Zip\r\nSUB.ZIP\r\n");

  RunResult del = drive.run("del ruzuvi.ls0 > nul");
  EXPECT_EQ(del.out, "");
  EXPECT_FALSE(drive.exists("RUZUVI/ruzuvi.ls0"));
}

TEST_F(Zebcmd, DirBareWithNoMatchWritesNoLine) {
  drive.makeDirectory("EMPTY");
  drive.write("EMPTY/readme.txt", "x");
  for (const char* line :
       {R"(dir/b C:\EMPTY\*.zip > ruzuvi.ls0)", R"(dir/b C:\MISSING\*.zip > ruzuvi.ls0)"}) {
    RunResult result = drive.run(line);
    EXPECT_EQ(drive.read("RUZUVI/ruzuvi.ls0"), "") << line;
    EXPECT_EQ(result.err, "") << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_NE(result.status, 0) << line;
  }
}

TEST_F(Zebcmd, DirBareResolvesTheDirectoryWithoutRegardToCase) {
  makeTargetDirectory();
  drive.run(R"(dir/b c:\zips\*.ZIP > out.lst)");
  EXPECT_EQ(drive.read("RUZUVI/out.lst"), ".hidden.zip\r\nA.ZIP\r\nb.zip\r\nc.Zip\r\nSUB.ZIP\r\n");
}

// --- The disk usage snapshot: dir/s -------------------------------------------

TEST_F(Zebcmd, DirSubdirectoriesEndsWithTheTotals) {
  drive.write("ZIPS/a.zip", std::string(10, 'a'));
  drive.write("ZIPS/b.zip", std::string(12345, 'b'));
  drive.write("ZIPS/OLD/c.zip", std::string(5, 'c'));
  drive.write("ZIPS/OLD/notes.txt", "not counted");
  drive.write("ZIPS/NONE/x.txt", "no archive here");
  RunResult result = drive.run(R"(dir/s C:\ZIPS\*.zip > zeb.1)");
  EXPECT_EQ(result.out, "");
  const std::string listing = drive.read("RUZUVI/zeb.1");

  const std::string marker = "\r\nTotal files listed:\r\n";
  const std::size_t at = listing.find(marker);
  ASSERT_NE(at, std::string::npos) << listing;
  const std::size_t next = at + marker.size();
  EXPECT_EQ(listing.substr(next, listing.find("\r\n", next) - next),
            "        3 file(s)         12,360 bytes");
  EXPECT_EQ(listing.find("Total files listed:", next), std::string::npos) << "one marker only";

  // A block per directory with matches, each with its own totals.
  EXPECT_NE(listing.find("\r\n Directory of C:\\ZIPS\r\n\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n Directory of C:\\ZIPS\\OLD\r\n\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("NONE"), std::string::npos) << "a directory without matches";
  EXPECT_NE(listing.find("        2 file(s)         12,355 bytes\r\n"), std::string::npos);
  EXPECT_NE(listing.find("        1 file(s)              5 bytes\r\n"), std::string::npos);
  EXPECT_LT(listing.find("Directory of C:\\ZIPS\r\n"), listing.find("Directory of C:\\ZIPS\\OLD"));
}

TEST_F(Zebcmd, DirSubdirectoriesWithoutMatchesHasNoTotals) {
  drive.write("ZIPS/x.txt", "x");
  RunResult result = drive.run(R"(dir/s C:\ZIPS\*.zip > zeb.1)");
  EXPECT_EQ(drive.read("RUZUVI/zeb.1"), "File not found\r\n");
  RunResult missing = drive.run(R"(dir/s C:\NOWHERE\*.zip)");
  EXPECT_EQ(missing.out, "File not found\r\n");
}

// --- The quarantine move: copy and del -----------------------------------------

TEST_F(Zebcmd, CopyWithCommaKeepsTheNameInTheDirectory) {
  for (const char* separator : {",", " ,"}) {
    SCOPED_TRACE(std::string("separator [") + separator + "]");
    drive.write("ZIPS/A.ZIP", "archive bytes");
    drive.makeDirectory("QUAR");
    // Named in another letter case: the copy keeps the host name.
    RunResult copy = drive.run(std::string(R"(copy C:\ZIPS\a.zip)") + separator + R"(C:\QUAR)");
    EXPECT_EQ(copy.out, "        1 file(s) copied\r\n");
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(drive.names("QUAR"), Names{"A.ZIP"}) << "no temporary file is left";
    EXPECT_EQ(drive.read("QUAR/A.ZIP"), "archive bytes");

    RunResult del = drive.run(R"(del C:\ZIPS\A.ZIP)");
    EXPECT_EQ(del.out, "");
    EXPECT_FALSE(drive.exists("ZIPS/A.ZIP"));
  }
}

TEST_F(Zebcmd, CopyNeverReplacesAFileTakesTheNextFreeNameAndKeepsTheDate) {
  drive.write("ZIPS/A.ZIP", "new");
  drive.write("QUAR/A.ZIP", "older and longer");
  drive.write("QUAR/A.ZIP.1", "another earlier one");
  drive.write("QUAR/RO.ZIP", "read-only copy");
  ::chmod(drive.host("QUAR/RO.ZIP").c_str(), 0444);
  drive.write("ZIPS/RO.ZIP", "replacement");
  ASSERT_EQ(::mkfifo(drive.host("QUAR/F.ZIP").c_str(), 0666), 0);
  drive.write("ZIPS/F.ZIP", "beside a FIFO");
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, drive.host("ZIPS/A.ZIP").c_str(), past, 0), 0);

  RunResult copy = drive.run(R"(copy C:\ZIPS\A.ZIP,C:\QUAR)");
  EXPECT_EQ(copy.out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("QUAR/A.ZIP"), "older and longer");
  EXPECT_EQ(drive.read("QUAR/A.ZIP.1"), "another earlier one");
  EXPECT_EQ(drive.read("QUAR/A.ZIP.2"), "new");
  struct stat copied {};
  ASSERT_EQ(::stat(drive.host("QUAR/A.ZIP.2").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mtime, 1000000000);

  // The same bytes under the name already: the copy is done.
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\A.ZIP C:\QUAR\)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\RO.ZIP C:\QUAR\RO.ZIP)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("QUAR/RO.ZIP"), "read-only copy");
  EXPECT_EQ(drive.read("QUAR/RO.ZIP.1"), "replacement");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\F.ZIP C:\QUAR)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("QUAR/F.ZIP.1"), "beside a FIFO");
  EXPECT_EQ(drive.names("QUAR"),
            (Names{"A.ZIP", "A.ZIP.1", "A.ZIP.2", "F.ZIP", "F.ZIP.1", "RO.ZIP", "RO.ZIP.1"}));
}

TEST_F(Zebcmd, CopyGivesUpAfterAThousandOtherNames) {
  drive.write("ZIPS/A.ZIP", "new");
  drive.write("QUAR/A.ZIP", "taken");
  for (int n = 1; n <= 1000; ++n) drive.write("QUAR/A.ZIP." + std::to_string(n), "taken");
  RunResult copy = drive.run(R"(copy C:\ZIPS\A.ZIP C:\QUAR)");
  EXPECT_EQ(copy.out, "No free name for the copy\r\n        0 file(s) copied\r\n");
  EXPECT_NE(copy.status, 0);
  EXPECT_EQ(drive.names("QUAR").size(), 1001u) << "no temporary file is left";
}

TEST_F(Zebcmd, ACopyStoppedBySignalLeavesNoTemporaryFile) {
  drive.makeDirectory("QUAR");
  // A leftover of a killed copy that nobody holds goes with the next copy.
  drive.write("QUAR/.zebcmd-copy-LEFTOV", "partial");
  drive.write("ZIPS/OK.ZIP", "ok");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\OK.ZIP C:\QUAR)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.names("QUAR"), Names{"OK.ZIP"});

  drive.write("ZIPS/BIG.ZIP", std::string(64 << 20, 'z'));
  const auto partial = [&] {
    for (const std::string& name : drive.names("QUAR")) {
      if (name.starts_with(".zebcmd-copy-")) return true;
    }
    return false;
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    RunOptions options;
    bool caught = false;
    // Killed once its temporary file is there, while it writes.
    options.whileRunning = [&](pid_t pid) {
      for (int i = 0; i < 20000 && !partial(); ++i) ::usleep(100);
      caught = partial();
      ::kill(pid, signal);
    };
    const RunResult copy = drive.run(R"(copy C:\ZIPS\BIG.ZIP C:\QUAR)", options);
    if (caught && copy.status != 0) {
      EXPECT_EQ(copy.status, 128 + signal);
    }
    EXPECT_FALSE(partial()) << "signal " << signal;
    drive.run(R"(del C:\QUAR\BIG.ZIP > nul)");
  }
}

TEST_F(Zebcmd, CopyWritesNothingWhenItCannotCopy) {
  drive.write("ZIPS/A.ZIP", "keep me");
  drive.makeDirectory("QUAR");
  drive.write("QUAR/RO.ZIP", "read-only copy");
  ::chmod(drive.host("QUAR/RO.ZIP").c_str(), 0444);
  ::symlink(drive.host("ZIPS/A.ZIP").c_str(), drive.host("ZIPS/LINK.ZIP").c_str());
  ASSERT_EQ(::mkfifo(drive.host("ZIPS/FIFO.ZIP").c_str(), 0666), 0);
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {R"(copy C:\ZIPS\A.ZIP,C:\NOPE\)", "Path not found"},
      {R"(copy C:\ZIPS\A.ZIP C:\NOPE\A.ZIP)", "Path not found"},
      {R"(copy C:\ZIPS\A.ZIP ,C:\NOPE\DEEPER\)", "Path not found"},
      {R"(copy C:\ZIPS\A.ZIP C:\ZIPS)", "File cannot be copied onto itself"},
      {R"(copy C:\ZIPS\A.ZIP C:\ZIPS\a.zip)", "File cannot be copied onto itself"},
      {R"(copy C:\ZIPS\MISSING.ZIP C:\QUAR)", "File not found"},
      {R"(copy C:\ZIPS C:\QUAR)", "File not found"},
      {R"(copy C:\ZIPS\LINK.ZIP C:\QUAR)", "Access denied - not a regular file"},
      {R"(copy C:\ZIPS\FIFO.ZIP C:\QUAR)", "Access denied - not a regular file"},
      {R"(copy C:\ZIPS\FIFO.ZIP nul)", "Access denied - not a regular file"},
  };
  for (const Case& c : cases) {
    RunResult result = drive.run(c.line);
    EXPECT_NE(result.out.find(c.message), std::string::npos) << c.line << "\n" << result.out;
    EXPECT_TRUE(result.out.ends_with("        0 file(s) copied\r\n")) << c.line;
    EXPECT_NE(result.status, 0) << c.line;
    EXPECT_FALSE(drive.exists("NOPE")) << c.line;
    EXPECT_EQ(drive.read("ZIPS/A.ZIP"), "keep me") << c.line;
    EXPECT_EQ(drive.names("QUAR"), Names{"RO.ZIP"}) << c.line;
    EXPECT_EQ(drive.read("QUAR/RO.ZIP"), "read-only copy") << c.line;
  }
}

TEST_F(Zebcmd, CopyIntoADirectoryOnlyNeverMakesAFileOfItsName) {
  drive.write("ZIPS/A.ZIP", "bytes");
  drive.write("AFILE", "not a directory");
  test_support::ScopedEnv into("ZEBSCAN_COPY_INTO_DIRECTORY", "1");
  for (const char* line : {R"(copy C:\ZIPS\A.ZIP ,C:\QUAR)", R"(copy C:\ZIPS\A.ZIP ,C:\AFILE)"}) {
    const RunResult result = drive.run(line);
    EXPECT_NE(result.out.find("Path not found"), std::string::npos) << line << "\n" << result.out;
    EXPECT_NE(result.status, 0) << line;
  }
  EXPECT_FALSE(drive.exists("QUAR"));
  EXPECT_EQ(drive.read("AFILE"), "not a directory");
  drive.makeDirectory("QUAR");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\A.ZIP ,C:\QUAR)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("QUAR/A.ZIP"), "bytes");
}

TEST_F(Zebcmd, CopyToANewNameAndToTheCurrentDirectory) {
  drive.write("ZIPS/A.ZIP", "bytes");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\A.ZIP C:\ZIPS\B.ZIP)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("ZIPS/B.ZIP"), "bytes");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\A.ZIP)").out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("RUZUVI/A.ZIP"), "bytes");
  EXPECT_EQ(drive.run(R"(copy C:\ZIPS\A.ZIP nul)").out, "        1 file(s) copied\r\n");
  EXPECT_FALSE(drive.exists("RUZUVI/nul"));
}

TEST_F(Zebcmd, DelDeletesNormalFilesOnly) {
  drive.write("RUZUVI/ONE.LST", "1");
  drive.write("RUZUVI/TWO.LST", "2");
  drive.write("RUZUVI/.DOT.LST", "an ordinary file");
  drive.write("RUZUVI/RO.LST", "read-only");
  ::chmod(drive.host("RUZUVI/RO.LST").c_str(), 0444);
  drive.write("RUZUVI/DIR.LST/INSIDE.LST", "inside a directory");
  drive.write("RUZUVI/KEEP.TXT", "other extension");

  RunResult del = drive.run("del *.lst");
  EXPECT_NE(del.out.find("Access denied"), std::string::npos) << del.out;
  EXPECT_EQ(drive.names("RUZUVI"), (Names{"DIR.LST", "KEEP.TXT", "RO.LST"}));
  EXPECT_EQ(drive.names("RUZUVI/DIR.LST"), Names{"INSIDE.LST"});

  RunResult readOnly = drive.run("erase RO.LST");
  EXPECT_EQ(readOnly.out, "Access denied - RO.LST\r\n");
  EXPECT_TRUE(drive.exists("RUZUVI/RO.LST"));

  for (const char* line : {"del DIR.LST", "del .DOT.LST", "del NONE.LST", "del *.none"}) {
    RunResult result = drive.run(line);
    EXPECT_EQ(result.out, "File not found\r\n") << line;
    EXPECT_NE(result.status, 0) << line;
  }
  EXPECT_EQ(drive.names("RUZUVI/DIR.LST"), Names{"INSIDE.LST"});
  EXPECT_EQ(drive.run("del NONE.LST > nul").out, "");
}

TEST_F(Zebcmd, QuotedWildcardsAreLiteral) {
  drive.write("RUZUVI/a*b.lst", "star");
  drive.write("RUZUVI/axxb.lst", "x");
  drive.write("RUZUVI/a?c.lst", "question");
  drive.write("RUZUVI/abc.lst", "y");

  EXPECT_EQ(drive.run(R"(del "a*b.lst")").out, "");
  EXPECT_EQ(drive.run(R"(del "a?c.lst")").out, "");
  EXPECT_EQ(drive.names("RUZUVI"), (Names{"abc.lst", "axxb.lst"}));
  EXPECT_EQ(drive.run(R"(del "a*.lst")").out, "File not found\r\n");

  drive.write("RUZUVI/a*b.lst", "star");
  EXPECT_EQ(drive.run("del a*b.lst").out, "");
  EXPECT_EQ(drive.names("RUZUVI"), (Names{"abc.lst"}));

  drive.write("ZIPS/x*.zip", "1");
  drive.write("ZIPS/xy.zip", "2");
  drive.run(R"(dir/b C:\ZIPS\"x*.zip" > one.lst)");
  EXPECT_EQ(drive.read("RUZUVI/one.lst"), "x*.zip\r\n");
  drive.run(R"(dir/b C:\ZIPS\x*.zip > two.lst)");
  EXPECT_EQ(drive.read("RUZUVI/two.lst"), "x*.zip\r\nxy.zip\r\n");
}

// --- The work area cleanup: sort /r, dir/b /s ------------------------------------

TEST_F(Zebcmd, SortDescendingPutsPathsInsideBeforeTheirDirectory) {
  drive.write("RUZUVI/killfile.lst",
              "\\RUZUVI\\TEMPDIR\\A\r\n\\RUZUVI\\TEMPDIR\\SUB\\B\r\n\\RUZUVI\\TEMPDIR\\SUB\r\n"
              "\x1a\\RUZUVI\\TEMPDIR\\AFTER_END\r\n");
  RunResult result = drive.run("sort /r < killfile.lst > zeb1.lst");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(drive.read("RUZUVI/zeb1.lst"),
            "\\RUZUVI\\TEMPDIR\\SUB\\B\r\n\\RUZUVI\\TEMPDIR\\SUB\r\n\\RUZUVI\\TEMPDIR\\A\r\n");
  EXPECT_EQ(drive.run("SORT/R < nothing.lst > zeb2.lst").out, "File not found\r\n");
}

class CleanupListing : public Zebcmd {
 protected:
  void SetUp() override {
    drive.write("RUZUVI/ruzuvi.cfg", "config");
    drive.write("RUZUVI/TEMPDIR/A.TXT", "a");
    drive.write("RUZUVI/TEMPDIR/.hidden", "h");
    drive.write("RUZUVI/TEMPDIR/sub/B.DAT", "b");
    drive.write("RUZUVI/TEMPDIR/sub/deeper/C", "c");
    drive.makeDirectory("RUZUVI/TEMPDIR/emptydir");
    drive.makeDirectory("RUZUVI/TEMPDIR/.hdir");
    drive.write("OUTSIDE/precious.txt", "never listed through a link");
    ::symlink(drive.host("OUTSIDE").c_str(), drive.host("RUZUVI/TEMPDIR/link").c_str());
  }
};

TEST_F(CleanupListing, FilesBelowTheWorkDirectoryWithFullPaths) {
  RunResult result = drive.run(R"(dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst)");
  EXPECT_EQ(result.out, "");
  drive.run("sort /r < zeb1.lst > zeb2.lst");
  // Host letter case, drive letter, the link as a file and never entered.
  EXPECT_EQ(drive.read("RUZUVI/zeb2.lst"),
            "C:\\RUZUVI\\TEMPDIR\\sub\\deeper\\C\r\n"
            "C:\\RUZUVI\\TEMPDIR\\sub\\B.DAT\r\n"
            "C:\\RUZUVI\\TEMPDIR\\link\r\n"
            "C:\\RUZUVI\\TEMPDIR\\A.TXT\r\n"
            "C:\\RUZUVI\\TEMPDIR\\.hidden\r\n");
  EXPECT_EQ(drive.run("del zeb1.lst > nul").out, "");
}

TEST_F(CleanupListing, DirectoriesBelowTheHomeDirectory) {
  drive.run(R"(dir/b /a:d /s \ruzuvi > zeb1.lst)");
  drive.run("sort /r < zeb1.lst > zeb2.lst");
  EXPECT_EQ(drive.read("RUZUVI/zeb2.lst"),
            "C:\\RUZUVI\\TEMPDIR\\sub\\deeper\r\n"
            "C:\\RUZUVI\\TEMPDIR\\sub\r\n"
            "C:\\RUZUVI\\TEMPDIR\\emptydir\r\n"
            "C:\\RUZUVI\\TEMPDIR\\.hdir\r\n"
            "C:\\RUZUVI\\TEMPDIR\r\n");
}

TEST_F(CleanupListing, SwitchesInAnyOrderCaseAndSpacing) {
  const std::string expected = drive.run(R"(dir/b /a:-d /s \ruzuvi\tempdir\*.*)").out;
  ASSERT_NE(expected, "");
  for (const char* line :
       {R"(DIR /S/B/A:-D \RUZUVI\TEMPDIR\*.*)", R"(dir \ruzuvi\tempdir\*.* /s /a-d /b)",
        R"(dir/b/s/a:-d \ruzuvi\tempdir)"}) {
    EXPECT_EQ(drive.run(line).out, expected) << line;
  }
  RunResult missing = drive.run(R"(dir/b /a:-d /s \ruzuvi\gone\*.* > zeb1.lst)");
  EXPECT_EQ(drive.read("RUZUVI/zeb1.lst"), "");
  EXPECT_EQ(missing.err, "");
  EXPECT_NE(missing.status, 0);
}

TEST_F(Zebcmd, NamesThatWouldReadAsAnotherPathAreActedOnUnderTheirAliases) {
  // One host name holding backslashes: written into a DOS path it would
  // name the home directory's own file. Listed under its alias, it names
  // only itself.
  drive.write("RUZUVI/RUZUVI.CFG", "the configuration");
  drive.write("RUZUVI/TEMPDIR/x\\..\\..\\RUZUVI.CFG", "an entry name");
  drive.write("RUZUVI/TEMPDIR/two\r\nlines.txt", "x");
  drive.write("RUZUVI/TEMPDIR/PLAIN.TXT", "x");

  drive.run(R"(dir/b /a:-d /s \ruzuvi\tempdir\*.* > zeb1.lst)");
  EXPECT_EQ(drive.read("RUZUVI/zeb1.lst"),
            "C:\\RUZUVI\\TEMPDIR\\PLAIN.TXT\r\n"
            "C:\\RUZUVI\\TEMPDIR\\twolin~633A717989246FBD.txt\r\n"
            "C:\\RUZUVI\\TEMPDIR\\xRUZUV~7A1CA478B48CE3A0.CFG\r\n");
  EXPECT_EQ(drive.run(R"(del C:\RUZUVI\TEMPDIR\xRUZUV~7A1CA478B48CE3A0.CFG)").out, "");
  EXPECT_EQ(drive.read("RUZUVI/RUZUVI.CFG"), "the configuration");
  EXPECT_EQ(drive.names("RUZUVI/TEMPDIR"), (Names{"PLAIN.TXT", "two\r\nlines.txt"}));
  drive.run(R"(del \ruzuvi\tempdir\*.*)");
  EXPECT_EQ(drive.read("RUZUVI/RUZUVI.CFG"), "the configuration");
  EXPECT_EQ(drive.names("RUZUVI/TEMPDIR"), Names{});
}

// --- Quoting ---------------------------------------------------------------------

TEST_F(Zebcmd, QuotedNamesTravelAsOneLiteralArgument) {
  struct Name {
    const char* host;
    const char* dos;  // the name a copy into a directory takes
  } names[] = {{"MY FILE.ZIP", "MY FILE.ZIP"},
               {"A,B.ZIP", "AB~2D4AD70FE986D1FE.ZIP"},
               {"A;B=C.ZIP", "A;B=C.ZIP"},
               {"say \"hi\".zip", "sayhi~17E77A29F53BC4A4.zip"},
               {"a&b<c>.zip", "a&b<c>.zip"},
               {"x+y.zip", "x+y.zip"},
               {"tab\there.zip", "tabher~81988136766786D8.zip"}};
  drive.makeDirectory("IN DIR,1");
  drive.makeDirectory("OUT;DIR");
  for (const Name& entry : names) {
    const char* name = entry.host;
    std::string quoted = "\"";
    for (const char* c = name; *c != '\0'; ++c) {
      quoted += *c;
      if (*c == '"') quoted += '"';
    }
    quoted += '"';
    drive.write(std::string("IN DIR,1/") + name, name);
    const std::string line = std::string(R"(copy "C:\IN DIR,1"\)") + quoted + R"( ,"C:\OUT;DIR")";
    EXPECT_EQ(drive.run(line).out, "        1 file(s) copied\r\n") << line;
    EXPECT_EQ(drive.read(std::string("OUT;DIR/") + entry.dos), name) << line;
    const std::string target = std::string(entry.dos) == name ? quoted : entry.dos;
    EXPECT_EQ(drive.run(std::string(R"(del "C:\OUT;DIR"\)") + target).out, "") << target;
    EXPECT_FALSE(drive.exists(std::string("OUT;DIR/") + entry.dos)) << target;
  }
  drive.run(R"(dir/b "C:\IN DIR,1"\*.zip > "list file.lst")");
  EXPECT_EQ(drive.read("RUZUVI/list file.lst"),
            "a&b<c>.zip\r\nA;B=C.ZIP\r\nAB~2D4AD70FE986D1FE.ZIP\r\nMY FILE.ZIP\r\n"
            "sayhi~17E77A29F53BC4A4.zip\r\ntabher~81988136766786D8.zip\r\nx+y.zip\r\n");
}

// --- Redirection -----------------------------------------------------------------

TEST_F(Zebcmd, RedirectionThatCannotBeOpenedRunsNothing) {
  drive.write("RUZUVI/keep.lst", "keep");
  RunResult out = drive.run(R"(del keep.lst > C:\NOPE\out.lst)");
  EXPECT_EQ(out.out, "File creation error\r\n");
  EXPECT_NE(out.status, 0);
  EXPECT_FALSE(drive.exists("NOPE"));
  EXPECT_TRUE(drive.exists("RUZUVI/keep.lst")) << "the command did not run";

  RunResult in = drive.run("sort < missing.lst > sorted.lst");
  EXPECT_EQ(in.out, "File not found\r\n");
  EXPECT_FALSE(drive.exists("RUZUVI/sorted.lst"));
}

TEST_F(Zebcmd, FileInUseElsewhereIsNeitherEmptiedNorReplaced) {
  drive.write("RUZUVI/inuse.lst", "held open by another process");
  drive.write("ZIPS/A.ZIP", "archive");
  drive.write("RUZUVI/A.ZIP", "held copy");
  const int held = ::open(drive.host("RUZUVI/inuse.lst").c_str(), O_RDONLY);
  const int heldCopy = ::open(drive.host("RUZUVI/A.ZIP").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::flock(heldCopy, LOCK_EX), 0);

  EXPECT_EQ(drive.run("sort > inuse.lst", withInput("b\r\n")).out, "File creation error\r\n");
  EXPECT_EQ(drive.read("RUZUVI/inuse.lst"), "held open by another process");
  const RunResult copy = drive.run(R"(copy C:\ZIPS\A.ZIP C:\RUZUVI)");
  EXPECT_EQ(copy.out, "        1 file(s) copied\r\n");
  EXPECT_EQ(drive.read("RUZUVI/A.ZIP"), "held copy");
  EXPECT_EQ(drive.read("RUZUVI/A.ZIP.1"), "archive");
  ::close(held);
  ::close(heldCopy);
}

TEST_F(Zebcmd, NulInAnyCaseIsTheNullDevice) {
  for (const char* line : {"del none.lst > nul", "del none.lst > NUL", "del none.lst > Nul.txt",
                           R"(del none.lst > C:\RUZUVI\nul)"}) {
    RunResult result = drive.run(line);
    EXPECT_EQ(result.out, "") << line;
  }
  EXPECT_EQ(drive.names("RUZUVI"), Names{});
  EXPECT_EQ(drive.run("sort < nul").out, "");
}

TEST_F(Zebcmd, OutputRedirectionReplacesOrAppends) {
  drive.write("RUZUVI/out.lst", "a much longer earlier content\r\n");
  drive.run("sort > out.lst", withInput("b\r\na\r\n"));
  EXPECT_EQ(drive.read("RUZUVI/out.lst"), "a\r\nb\r\n");
  drive.run("sort >> out.lst", withInput("c\n"));
  EXPECT_EQ(drive.read("RUZUVI/out.lst"), "a\r\nb\r\nc\r\n");
}

// --- Programs ----------------------------------------------------------------------

TEST_F(Zebcmd, ProgramReplacesTheInterpreterWithTheLinesArguments) {
  const std::string bin = drive.scratch();
  drive.write("../scratch/showargs",
              "#!/bin/sh\necho \"pid $$\"\necho \"cwd $(pwd)\"\nprintf '[%s]\\n' \"$@\"\ncat\n");
  ::chmod((bin + "/showargs").c_str(), 0755);
  RunResult result =
      drive.run(R"(showargs -t "C:\MY FILES\a b.zip",x /nomem "/sub" < in.txt > out.lst)",
                onPath(bin + ":/usr/bin:/bin"));
  EXPECT_EQ(result.out, "File not found\r\n") << "the input file is missing";

  drive.write("RUZUVI/in.txt", "from stdin\n");
  result = drive.run(R"(showargs -t "C:\MY FILES\a b.zip",x /nomem "/sub" < in.txt > out.lst)",
                     onPath(bin + ":/usr/bin:/bin"));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(drive.read("RUZUVI/out.lst"),
            "pid " + std::to_string(result.pid) + "\ncwd " + drive.host("RUZUVI") +
                "\n[-t]\n[C:\\MY FILES\\a b.zip]\n[x]\n[/nomem]\n[/sub]\nfrom stdin\n");
}

TEST_F(Zebcmd, ProgramNotFoundSaysSo) {
  // An executable in the current directory is not a command.
  drive.write("RUZUVI/localprog", "#!/bin/sh\necho ran\n");
  ::chmod(drive.host("RUZUVI/localprog").c_str(), 0755);
  for (const char* path : {"/usr/bin:/bin", ":/usr/bin", ".:/bin", "bin:/bin"}) {
    RunResult result = drive.run("localprog", onPath(path));
    EXPECT_EQ(result.out, "Bad command or file name\r\n") << "PATH=" << path;
    EXPECT_NE(result.status, 0) << "PATH=" << path;
  }
  RunResult redirected = drive.run("nosuchprogram -t x > crc.lst");
  EXPECT_EQ(redirected.out, "");
  EXPECT_EQ(drive.read("RUZUVI/crc.lst"), "Bad command or file name\r\n");
}

// The identity is the system's guard for deleting an upload it has looked
// at: an upload re-sent under the same name since then stays.
TEST_F(Zebcmd, DelWithAnIdentityDeletesOnlyThatFile) {
  const auto identityOf = [&](const std::string& relative) {
    struct stat st {};
    EXPECT_EQ(::lstat(drive.host(relative).c_str(), &st), 0) << relative;
    return dos::fileIdentity(st).text();
  };
  drive.write("ZIPS/UP.ZIP", "looked at");
  const std::string lookedAt = identityOf("ZIPS/UP.ZIP");
  ::unlink(drive.host("ZIPS/UP.ZIP").c_str());
  drive.write("ZIPS/UP.ZIP", "re-sent under the same name");
  {
    test_support::ScopedEnv identity("ZEBSCAN_DELETE_IDENTITY", lookedAt);
    const RunResult resent = drive.run(R"(del C:\ZIPS\UP.ZIP)");
    EXPECT_EQ(resent.out, "File changed, not deleted\r\n");
    EXPECT_EQ(resent.status, 1);
    EXPECT_EQ(drive.read("ZIPS/UP.ZIP"), "re-sent under the same name");
  }
  test_support::ScopedEnv identity("ZEBSCAN_DELETE_IDENTITY", identityOf("ZIPS/UP.ZIP"));
  const RunResult same = drive.run(R"(del C:\ZIPS\UP.ZIP)");
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.status, 0);
  EXPECT_FALSE(drive.exists("ZIPS/UP.ZIP"));
}

// --- Exit status -------------------------------------------------------------------

TEST_F(Zebcmd, TheExitStatusTellsDoneFailedCannotRunAndNotFound) {
  const std::string bin = drive.scratch();
  drive.write("../scratch/notaprogram", "no interpreter line, no machine code\n");
  ::chmod((bin + "/notaprogram").c_str(), 0755);
  drive.write("RUZUVI/keep.lst", "keep");
  const struct {
    const char* line;
    int status;
    const char* out;
  } cases[] = {
      {"sort < nul", 0, ""},
      {"del none.lst > nul", 1, ""},
      {"del none.lst", 1, "File not found\r\n"},
      {R"(del keep.lst > C:\NOPE\out.lst)", 1, "File creation error\r\n"},
      {"sort < missing.lst", 1, "File not found\r\n"},
      {"dir >", 1, "Syntax error\r\n"},
      {"notaprogram", 126, "Bad command or file name\r\n"},
      {"nosuchprogram", 127, "Bad command or file name\r\n"},
      {"sh -c \"exit 3\"", 3, ""},  // a started program's own
  };
  for (const auto& c : cases) {
    const RunResult result = drive.run(c.line, onPath(bin + ":/usr/bin:/bin"));
    EXPECT_EQ(result.status, c.status) << c.line;
    EXPECT_EQ(result.out, c.out) << c.line;
  }
  EXPECT_EQ(drive.read("RUZUVI/keep.lst"), "keep");
}

// --- Usage -------------------------------------------------------------------------

TEST_F(Zebcmd, RefusedLinesAndSwitches) {
  struct Case {
    const char* line;
    const char* out;
  };
  const Case cases[] = {
      {"dir /x", "Invalid switch - /x\r\n"},         {"sort /q", "Invalid switch - /q\r\n"},
      {"del", "Required parameter missing\r\n"},     {"del a b", "Too many parameters - b\r\n"},
      {"dir | sort", "Pipes are not supported\r\n"}, {"dir >", "Syntax error\r\n"},
  };
  for (const Case& c : cases) {
    RunResult result = drive.run(c.line);
    EXPECT_EQ(result.out, c.out) << c.line;
    EXPECT_NE(result.status, 0) << c.line;
  }
  EXPECT_EQ(drive.run("").status, 0);
}

}  // namespace
}  // namespace zebcmd::e2e
