#include "platform/scan/tests/scan_e2e_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace scan_test {

namespace fs = std::filesystem;

ScanDrive::ScanDrive() { fs::create_directories(workDir()); }

void ScanDrive::writeWorkFile(const std::string& relative, const std::string& bytes) const {
  const fs::path path = fs::path(workDir()) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ScanDrive::report() const {
  std::ifstream in(home() + "/zebvscn.1", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScanDrive::hasReport() const { return fs::exists(home() + "/zebvscn.1"); }

std::vector<std::string> writeManyFiles(const ScanDrive& drive, int count,
                                        const std::vector<int>& infected,
                                        const std::string& infectedText) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    const bool bad = std::find(infected.begin(), infected.end(), i) != infected.end();
    drive.writeWorkFile(name, bad ? infectedText : "clean file " + std::to_string(i) + "\r\n");
    if (bad) names.push_back(name);
  }
  return names;
}

std::vector<std::string> systemCommandLine() {
  return {"\\ruzuvi\\tempdir\\*.*", "/nomem", "/sub", "/report", "\\ruzuvi\\zebvscn.1"};
}

std::string bundledSignatures() { return std::string(ZEBSCAN_TOOL_DIR) + "/signatures"; }

std::string scanProgram() { return std::string(ZEBSCAN_TOOL_DIR) + "/scan"; }
std::string holdProgram() { return std::string(ZEBSCAN_BIN_DIR) + "/scan-hold"; }

namespace {

// Everything a pipe gives until its end.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

ScanRun runScan(const ScanDrive& drive, const std::vector<std::string>& args,
                const Environment& env, bool withoutFileAccessOverride) {
  std::vector<std::string> argv;
  if (withoutFileAccessOverride && geteuid() == 0) {
    argv = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
  }
  argv.push_back(scanProgram());
  argv.insert(argv.end(), args.begin(), args.end());
  return runInDrive(drive, argv, env);
}

ScanRun runInDrive(const ScanDrive& drive, std::vector<std::string> argv, const Environment& env) {
  std::vector<std::string> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    bool overridden = std::strncmp(*e, "ZEBSCAN_", 8) == 0;
    for (const auto& [name, value] : env) {
      overridden = overridden || std::string(*e).rfind(name + "=", 0) == 0;
    }
    if (!overridden) envp.push_back(*e);
  }
  envp.push_back("ZEBSCAN_DRIVE_C=" + drive.root());
  bool confGiven = false;
  for (const auto& [name, value] : env) {
    envp.push_back(name + "=" + value);
    confGiven = confGiven || name == "ZEBSCAN_CLAMD_CONF";
  }
  if (!confGiven) envp.push_back("ZEBSCAN_CLAMD_CONF=/dev/null");

  std::vector<char*> argvPtr, envPtr;
  for (std::string& a : argv) argvPtr.push_back(a.data());
  for (std::string& e : envp) envPtr.push_back(e.data());
  argvPtr.push_back(nullptr);
  envPtr.push_back(nullptr);
  const std::string home = drive.home();

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    if (chdir(home.c_str()) != 0) _exit(126);
    execve(argvPtr[0], argvPtr.data(), envPtr.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ScanRun run;
  // Standard error is small; standard output is read to its end first.
  run.output = drain(out[0]);
  run.errors = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> reportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  if (start < report.size()) lines.push_back(report.substr(start));
  return lines;
}

}  // namespace scan_test
