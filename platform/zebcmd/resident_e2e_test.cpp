// The built zebcmd kept resident: each command forked from it ends as the
// same command started anew would, and a resident that is gone never
// passes for a command that succeeded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/child_start.h"
#include "platform/dos/process.h"
#include "platform/dos/resident_program.h"
#include "platform/dos/stop_signals.h"
#include "platform/zebcmd/zebcmd_e2e_test_support.h"

namespace zebcmd::e2e {
namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "status " << o.status << ", out \"" << o.out << "\", errors \"" << o.err << "\"";
}

class ResidentInterpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    // As in a run: the stop signals caught, so that children must get
    // their default action back.
    dos::catchStopSignals();
    drive.write("RUZUVI/list.txt", "b\r\nC\r\na\r\n");
    drive.write("RUZUVI/TEMPDIR/readme.txt", "hello\r\n");
    drive.write("RUZUVI/TEMPDIR/docs/intro.doc", "intro\r\n");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    before = here;
    ASSERT_EQ(chdir(drive.host("RUZUVI").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(before.c_str()), 0); }

  Outcome run(const std::string& line, dos::ResidentProgram* resident,
              const std::string& extraPath = "") {
    Outcome o;
    dos::ChildOptions options{dos::ChildErrors::kCapture,
                              [&](std::string_view text) { o.err.append(text); },
                              {"ZEBSCAN_DRIVE_C=" + drive.host("")},
                              resident};
    o.status = dos::runProgram(
        zebcmd, {"/C", line}, extraPath, [&](std::string_view text) { o.out.append(text); },
        options);
    return o;
  }

  TempDrive drive;
  std::string before;
  const std::string zebcmd = std::string(ZEBSCAN_TOOL_DIR) + "/zebcmd";
};

TEST_F(ResidentInterpreter, EveryCommandEndsAsTheSameCommandStartedAnew) {
  const std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const char* lines[] = {
      "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.*",
      "sort /r < list.txt",
      "sort < list.txt > sorted.txt",
      "del missing.txt",
      "dir/b \\nosuch\\*.*",
      "nosuchprogram",
      "env",                                                     // the environment as given
      "pwd",                                                     // the working directory
      "sh -c \"grep -e ^SigBlk -e ^SigIgn /proc/self/status\"",  // no signal blocked or ignored
      "cat",                                                     // standard input empty
      "sh -c \"exit 3\"",                                        // the exit status
      "sh -c \"kill -TERM $$; sleep 5\"",      // the stop signals at their default
      "sh -c \"echo to standard error >&2\"",  // standard error apart
  };
  for (const char* line : lines) {
    const Outcome started = run(line, nullptr);
    EXPECT_EQ(run(line, resident.get()), started) << line;
  }
  EXPECT_EQ(drive.read("RUZUVI/sorted.txt"), "a\r\nb\r\nC\r\n");
  EXPECT_TRUE(resident->alive());
  EXPECT_EQ(dos::pendingStopSignal(), 0);
}

int openDescriptors(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

// The built-ins run in the resident itself: what one command redirects,
// reads or leaves open must not reach the next.
TEST_F(ResidentInterpreter, ABuiltInRunInTheResidentLeavesNothingToTheNextCommand) {
  const std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const pid_t pid = std::stoi(run("sh -c \"echo $PPID\"", resident.get()).out);
  const int descriptors = openDescriptors(pid);
  const std::string list = "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.*";
  const Outcome listed = run(list, nullptr);
  const std::pair<const char*, Outcome> steps[] = {
      {"dir/b /a:-d /s \\ruzuvi\\tempdir\\*.* > out.txt", {"", "", 0}},
      {"dir/b /a:-d /s \\ruzuvi\\tempdir\\*.*", listed},  // standard output is the caller's again
      {"sort < list.txt", {"a\r\nb\r\nC\r\n", "", 0}},
      {"sort", {"", "", 0}},  // standard input empty again
      {"del \\ruzuvi\\list.txt > nul", {"", "", 0}},
      {"del \\ruzuvi\\list.txt", {"File not found\r\n", "", 1}},
      {"dir/b \\nosuch\\*.* > nul", {"", "", 1}},
  };
  for (const auto& [line, expected] : steps) EXPECT_EQ(run(line, resident.get()), expected) << line;
  EXPECT_EQ(drive.read("RUZUVI/out.txt"), listed.out);
  // The working directory is each command's own.
  ASSERT_EQ(chdir(drive.host("RUZUVI/TEMPDIR").c_str()), 0);
  EXPECT_EQ(run("dir/b *.*", resident.get()), run("dir/b *.*", nullptr));
  EXPECT_EQ(openDescriptors(pid), descriptors);
  EXPECT_TRUE(resident->alive());
}

// A command whose output could not be written (the file size limit here,
// a full disk in a run) leaves none of it behind for the next.
TEST_F(ResidentInterpreter, OutputABuiltInCouldNotWriteNeverReachesTheNextCommand) {
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
  const std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ASSERT_NE(resident, nullptr);

  const std::string list = "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.*";
  const Outcome failed = run(list + " > big.txt", resident.get());
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(drive.exists("RUZUVI/big.txt"));
  EXPECT_EQ(run(list, resident.get()), run(list, nullptr));
}

// What a built-in read of the environment (the drive map) stays with the
// resident; a command given another environment starts afresh.
TEST_F(ResidentInterpreter, ACommandWithAnotherEnvironmentStartsAfresh) {
  const std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  TempDrive other;
  other.write("OTHER.TXT", "other drive\r\n");
  const auto listRoot = [&](const std::string& root, dos::ResidentProgram* via) {
    Outcome o;
    dos::ChildOptions options{dos::ChildErrors::kCapture,
                              [&](std::string_view text) { o.err.append(text); },
                              {"ZEBSCAN_DRIVE_C=" + root},
                              via};
    o.status = dos::runProgram(
        zebcmd, {"/C", "dir/b C:\\*.*"}, "", [&](std::string_view text) { o.out.append(text); },
        options);
    return o;
  };
  EXPECT_EQ(listRoot(drive.host(""), resident.get()), listRoot(drive.host(""), nullptr));
  EXPECT_EQ(listRoot(other.host(""), resident.get()), listRoot(other.host(""), nullptr));
  EXPECT_NE(listRoot(other.host(""), resident.get()).out.find("OTHER.TXT"), std::string::npos);
  EXPECT_EQ(listRoot(drive.host(""), resident.get()), listRoot(drive.host(""), nullptr));
}

// A child that must start the interpreter afresh and cannot (its file no
// longer executable) ends as a program that could not start, never as a
// command that succeeded.
TEST_F(ResidentInterpreter, AChildThatCannotStartAfreshExits127) {
  std::filesystem::create_directories(drive.scratch());
  const std::string copy = drive.scratch() + "/zebcmd";
  std::filesystem::copy_file(zebcmd, copy);
  const std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(copy);
  ASSERT_NE(resident, nullptr);
  TempDrive other;
  const auto listRoot = [&](const std::string& root) {
    Outcome o;
    dos::ChildOptions options{dos::ChildErrors::kCapture,
                              [&](std::string_view text) { o.err.append(text); },
                              {"ZEBSCAN_DRIVE_C=" + root},
                              resident.get()};
    o.status = dos::runProgram(
        copy, {"/C", "dir/b C:\\*.*"}, "", [&](std::string_view text) { o.out.append(text); },
        options);
    return o;
  };
  // Run by the resident itself, which keeps this drive map.
  EXPECT_EQ(listRoot(drive.host("")).status, 0);
  // Even root needs an execute permission to start a file.
  std::filesystem::permissions(
      copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(listRoot(other.host("")), (Outcome{"", "", 127}));
  EXPECT_TRUE(resident->alive());
}

// The resident's children that are residents of a program, by name.
std::vector<std::string> programResidents(pid_t pid) {
  std::vector<std::string> names;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child; children >> child;) {
    std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
    std::string name;
    std::getline(command, name, '\0');
    std::string flag;
    std::getline(command, flag, '\0');
    if (flag == dos::kResidentSwitch) names.push_back(name.substr(name.find_last_of('/') + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The archiver and the scanner, in the interpreter's own directory, run
// as forks of residents of their own, each command ending as when the
// interpreter had been replaced by the program; the residents end with
// the interpreter's.
TEST_F(ResidentInterpreter, TheInterpretersOwnProgramsRunThroughResidentsOfTheirOwn) {
  std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const pid_t pid = std::stoi(run("sh -c \"echo $PPID\"", resident.get()).out);
  const int descriptors = openDescriptors(pid);
  const char* lines[] = {
      "pkunzip",                            // its usage
      "pkunzip -t C:\\RUZUVI\\nosuch.zip",  // an error marker, from the drive map
      "pkunzip -v C:\\RUZUVI\\nosuch.zip > listing.txt",
      "scan",                               // its usage
      "pkunzip -t C:\\RUZUVI\\nosuch.zip",  // the same resident again
  };
  for (const char* line : lines) {
    const Outcome started = run(line, nullptr, ZEBSCAN_TOOL_DIR);
    EXPECT_EQ(run(line, resident.get(), ZEBSCAN_TOOL_DIR), started) << line;
  }
  EXPECT_NE(drive.read("RUZUVI/listing.txt").find("PKUNZIP"), std::string::npos);
  EXPECT_EQ(programResidents(pid), (std::vector<std::string>{"pkunzip", "scan"}));
  EXPECT_EQ(openDescriptors(pid), descriptors + 2);  // the two residents' sockets

  std::vector<pid_t> residents;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child; children >> child;) residents.push_back(child);
  resident.reset();
  for (pid_t child : residents) EXPECT_EQ(kill(child, 0), -1) << child;  // gone, and waited for
}

TEST_F(ResidentInterpreter, AResidentGoneBeforeACommandLeavesItToAFreshStart) {
  std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const pid_t pid = std::stoi(run("sh -c \"echo $PPID\"", resident.get()).out);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);

  const std::string line = "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.*";
  EXPECT_EQ(run(line, resident.get()), run(line, nullptr));
  EXPECT_FALSE(resident->alive());
}

TEST_F(ResidentInterpreter, AResidentGoneDuringACommandCountsAsTheCommandKilled) {
  std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const Outcome o = run("sh -c \"kill -KILL $PPID; sleep 0.2; echo done\"", resident.get());
  EXPECT_EQ(o.out, "done\n");  // the command's own output still arrives
  EXPECT_EQ(o.status, 128 + SIGKILL);
  EXPECT_FALSE(resident->alive());
}

// As when the reader of a command's output gave up with an exception.
TEST_F(ResidentInterpreter, ACommandWhoseEndWasNeverAskedForIsWaitedForFirst) {
  std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  std::vector<std::string> texts = {zebcmd, "/C", "sh -c \"sleep 0.2; exit 4\""};
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {path.data(), nullptr};
  dos::ChildStart start;
  start.program = zebcmd.c_str();
  start.argv = argv.data();
  start.envp = envp;
  start.out = STDOUT_FILENO;
  start.discardErrors = true;
  ASSERT_TRUE(resident->begin(start));

  const Outcome next = run("sh -c \"exit 5\"", resident.get());
  EXPECT_EQ(next.status, 5);
  EXPECT_TRUE(resident->alive());
}

TEST_F(ResidentInterpreter, AResidentEndsWithItsOwnerAndIsWaitedFor) {
  std::unique_ptr<dos::ResidentProgram> resident = dos::ResidentProgram::start(zebcmd);
  ASSERT_NE(resident, nullptr);
  const pid_t pid = std::stoi(run("sh -c \"echo $PPID\"", resident.get()).out);
  resident.reset();
  EXPECT_EQ(kill(pid, 0), -1);  // gone, not even a zombie
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ResidentInterpreter, AProgramThatCannotBeResidentIsNone) {
  EXPECT_EQ(dos::ResidentProgram::start("/bin/true"), nullptr);
  EXPECT_EQ(dos::ResidentProgram::start(drive.host("no-such-program")), nullptr);
}

}  // namespace
}  // namespace zebcmd::e2e
