#include "platform/zebcmd/zebcmd_e2e_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zebcmd::e2e {

namespace fs = std::filesystem;

TempDrive::TempDrive() {
  root_ = base_.path() + "/drive";
  fs::create_directories(root_ + "/RUZUVI");
  fs::create_directories(base_.path() + "/scratch");
  fs::create_directories(base_.path() + "/io");
}

std::string TempDrive::host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempDrive::makeDirectory(const std::string& relative) const {
  fs::create_directories(host(relative));
}

void TempDrive::write(const std::string& relative, const std::string& content) const {
  const fs::path path = host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string TempDrive::read(const std::string& relative) const {
  std::ifstream in(host(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDrive::exists(const std::string& relative) const {
  struct stat info {};
  return ::lstat(host(relative).c_str(), &info) == 0;
}

std::vector<std::string> TempDrive::names(const std::string& relative) const {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(host(relative))) {
    out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

RunResult TempDrive::run(const std::string& line, const RunOptions& options) const {
  const std::string in = base_.path() + "/io/in", out = base_.path() + "/io/out",
                    err = base_.path() + "/io/err";
  std::ofstream(in, std::ios::binary) << options.input;

  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("ZEBSCAN_DRIVE_") || text.starts_with("PATH=")) continue;
    env.emplace_back(text);
  }
  env.push_back("ZEBSCAN_DRIVE_C=" + root_);
  env.push_back("PATH=" + options.path);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string program = ZEBSCAN_TOOL_DIR "/zebcmd";
  std::string slashC = "/C", text = line;
  char* argv[] = {const_cast<char*>(program.c_str()), slashC.data(), text.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, host(options.cwd).c_str());

  RunResult result;
  const int spawned =
      posix_spawn(&result.pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  if (options.whileRunning) options.whileRunning(result.pid);
  int status = 0;
  ::waitpid(result.pid, &status, 0);
  result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? -WTERMSIG(status)
                                        : -1;
  const auto slurp = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  };
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

}  // namespace zebcmd::e2e
