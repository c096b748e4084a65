// Test support for the content-scan stages, on the test-support library's
// temporary drive C: the home directory \RUZUVI, a console to read rows
// from, a run whose log is a file in the home directory, and a scanner
// replaced by a script. COMSPEC names the built command interpreter from
// before main on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "src/run/run.h"
#include "test_support/built_programs.h"
#include "test_support/host_files.h"

namespace test_support {

// The host directory of the temporary drive C:.
const std::string& driveRoot();

// Empties the home directory \RUZUVI (making it if needed), makes it
// current and returns its host path. Aborts the test program when drive
// C: is not the temporary drive, so that no test touches the host's root.
std::string freshHome();

// A console put in place of the system's for the life of the object, with
// `keyboard` as the operator's input.
class TestConsole {
 public:
  explicit TestConsole(std::string keyboard = "");
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  // Row `row` without its trailing blanks.
  std::string row(int row) const;
  console::Console& console() { return *console_; }
  // The keyboard input not read yet.
  std::string keyboardLeft() const;

 private:
  std::string keyboard_;
  std::FILE* in_ = nullptr;
  std::unique_ptr<console::Console> console_;
};

// The command interpreter with the scanner replaced, for the life of the
// object: a line beginning with "scan " copies `report` into "zebvscn.1"
// of the current directory (writes nothing when there is none); every
// other line goes to the built interpreter. Each line is recorded.
class FakeScanner {
 public:
  explicit FakeScanner(std::optional<std::string> report);
  ~FakeScanner();
  FakeScanner(const FakeScanner&) = delete;
  FakeScanner& operator=(const FakeScanner&) = delete;

  // The command lines run so far, in order.
  std::vector<std::string> commands() const;

 private:
  std::string dir_;
};

// The command interpreter with some commands replaced, for the life of the
// object: a line beginning with the prefix of a rule runs the rule's shell
// commands instead, in the current directory; every other line goes to the
// built interpreter. Each line is recorded.
class FakeCommands {
 public:
  FakeCommands();
  ~FakeCommands();
  FakeCommands(const FakeCommands&) = delete;
  FakeCommands& operator=(const FakeCommands&) = delete;

  // Lines beginning with `prefix` (which holds no single quote) run
  // `shell`; an earlier rule for the same lines comes first.
  void replace(const std::string& prefix, const std::string& shell);
  // A shell command that copies `bytes` (kept in a file of the object's)
  // into `name` in the current directory.
  std::string writes(const std::string& name, const std::string& bytes);
  // The command lines run so far, in order.
  std::vector<std::string> commands() const;

 private:
  void writeScript() const;

  std::string dir_;
  std::string rules_;
  int files_ = 0;
};

// A run as the per-archive loop has it: the general error trap in force,
// the run log open as "run.log" in the home directory.
class StageRun {
 public:
  StageRun();
  zebscan::Run& run() { return run_; }
  zebscan::RunState& state() { return run_.state; }
  // The run log so far (the log is closed to read it).
  std::string log();

 private:
  zebscan::Run run_;
};

// The frame of a stage's test: the home directory emptied and made
// current, a console of the test's own, and a run as the per-archive loop
// has it. A fixture that needs more calls StageTest::SetUp() first.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = freshHome();
    console_.emplace();
    stage_.emplace();
  }

  std::string home_;
  std::optional<TestConsole> console_;
  std::optional<StageRun> stage_;
};

// The run-log line of the general error trap for `code`.
std::string trapLine(int code);

}  // namespace test_support
