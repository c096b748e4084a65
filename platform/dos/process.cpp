#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "dos_error.h"

extern char** environ;

namespace dos {
namespace {

// The environment with `extraPath` in front of PATH.
std::vector<std::string> childEnvironment(const std::string& extraPath) {
  std::vector<std::string> env;
  bool havePath = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!extraPath.empty() && entry.rfind("PATH=", 0) == 0) {
      std::string path = "PATH=";
      path.append(extraPath);
      if (entry.size() > 5) path.append(":").append(entry, 5, std::string::npos);
      entry = std::move(path);
      havePath = true;
    }
    env.push_back(std::move(entry));
  }
  if (!extraPath.empty() && !havePath) env.push_back("PATH=" + extraPath + ":/usr/bin:/bin");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& extraPath, const OutputSink& sink, ChildErrors errors) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throwHostError(errno, HostOp::kSpawn);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (errors == ChildErrors::kDiscard) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = childEnvironment(extraPath);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);

  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                        envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (err != 0) {
    ::close(pipeFds[0]);
    throwHostError(err, HostOp::kSpawn);
  }

  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (sink) sink(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  ::close(pipeFds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string executableDirectory() {
  char buffer[PATH_MAX];
  ssize_t got = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (got <= 0) return ".";
  std::string path(buffer, static_cast<std::size_t>(got));
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace dos
