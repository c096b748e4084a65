// A temporary drive C: for running the built zebcmd end to end.
//
// The drive is a fresh host directory; zebcmd runs with ZEBSCAN_DRIVE_C
// naming it and a working directory inside it. Standard input, output and
// error travel through files outside the drive, so that they never show
// up in listings. The drive is removed after a passing test and kept (its
// path printed) after a failing one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace zebcmd::e2e {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
  pid_t pid = -1;   // the process started for zebcmd
};

struct RunOptions {
  std::string cwd = "RUZUVI";  // working directory, relative to the drive
  std::string input;           // standard input
  std::string path = "/usr/bin:/bin";
  // Called with the process id once zebcmd is started, before the wait.
  std::function<void(pid_t)> whileRunning;
};

class TempDrive {
 public:
  TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // The host path of `relative` ("RUZUVI/TEMPDIR") on the drive.
  std::string host(const std::string& relative) const;

  void makeDirectory(const std::string& relative) const;  // with parents
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;  // lstat
  // The names in a directory of the drive, sorted, hidden ones included.
  std::vector<std::string> names(const std::string& relative) const;

  // Runs `zebcmd /C line` and waits for it.
  RunResult run(const std::string& line, const RunOptions& options = {}) const;

  // A host directory outside the drive for helper programs.
  std::string scratch() const { return base_.path() + "/scratch"; }

 private:
  test_support::TempDir base_{"zebcmd-e2e"};
  std::string root_;
};

}  // namespace zebcmd::e2e
