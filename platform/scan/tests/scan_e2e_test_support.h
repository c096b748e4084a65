// A temporary drive C: for running the built scanner end to end: the
// home directory \RUZUVI with the work directory \RUZUVI\TEMPDIR below
// it, as the system lays them out. The drive is removed when the test
// passes and kept (its path printed) when it fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "test_support/temp_dir.h"

namespace scan_test {

// The EICAR anti-virus test file: 68 bytes that every scanner reports.
// Written by the tests at run time only, never stored in the repository.
inline const std::string kEicar =
    std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-") + "STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class ScanDrive {
 public:
  ScanDrive();
  ScanDrive(const ScanDrive&) = delete;
  ScanDrive& operator=(const ScanDrive&) = delete;

  const std::string& root() const { return root_.path(); }
  std::string home() const { return root() + "/RUZUVI"; }
  std::string workDir() const { return root() + "/RUZUVI/TEMPDIR"; }

  // Writes `bytes` to `relative` below the work directory, making the
  // directories on the way.
  void writeWorkFile(const std::string& relative, const std::string& bytes) const;

  // The report \RUZUVI\zebvscn.1 (made with the name as the command line writes it) as bytes, and
  // whether it exists.
  std::string report() const;
  bool hasReport() const;

 private:
  test_support::TempDir root_{"zebscan-scan-e2e"};
};

// More files than the scanner hands to its engine at once, for the
// tests of answers matched to their files.
inline constexpr int kManyFiles = 40;

// Writes `count` small files "f000.txt", "f001.txt", ... to the work
// directory, those numbered in `infected` holding `infectedText`, the
// others clean text. Returns the names of the infected ones in order.
std::vector<std::string> writeManyFiles(const ScanDrive& drive, int count,
                                        const std::vector<int>& infected,
                                        const std::string& infectedText);

struct ScanRun {
  int status = -1;     // exit status
  std::string output;  // standard output
  std::string errors;  // standard error
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The command line the system uses, as separate arguments.
std::vector<std::string> systemCommandLine();

// Runs the built scanner with `args` in the drive's home directory, the
// environment cleared of ZEBSCAN_* except ZEBSCAN_DRIVE_C (the drive)
// plus `env`. Unless `env` names one, ZEBSCAN_CLAMD_CONF is /dev/null,
// so that a clamd of the machine's own is never asked. With `withoutFileAccessOverride` a root test
// run starts it without the capabilities that let root read any file (through setpriv), so that a
// file with mode 000 cannot be read.
ScanRun runScan(const ScanDrive& drive, const std::vector<std::string>& args,
                const Environment& env = {}, bool withoutFileAccessOverride = false);

// Runs `argv` (a host program and its arguments) as runScan runs the
// scanner: in the home directory, with the same environment.
ScanRun runInDrive(const ScanDrive& drive, std::vector<std::string> argv, const Environment& env);

// The built programs.
std::string scanProgram();
std::string holdProgram();  // scan-hold: a run's engine around a command

// The bundled signatures in the build tree.
std::string bundledSignatures();

// Lines of `report` split at CR LF (the last, empty piece dropped).
std::vector<std::string> reportLines(const std::string& report);

}  // namespace scan_test
