#include "platform/dos/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_error.h"

extern char** environ;

namespace dos {
namespace {

bool namesVariable(const std::string& entry, const std::string& assignment) {
  const std::size_t equals = assignment.find('=');
  return entry.compare(0, equals + 1, assignment, 0, equals + 1) == 0;
}

// The environment with `extraPath` in front of PATH and `extra` added.
std::vector<std::string> childEnvironment(const std::string& extraPath,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  bool havePath = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& assignment : extra)
      replaced = replaced || namesVariable(entry, assignment);
    if (replaced) continue;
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
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Reads the child's standard output (and, when captured, its standard
// error) until both are closed, handing each piece to its sink.
void drainPipes(int outFd, const OutputSink& outSink, int errFd, const OutputSink& errSink) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  const OutputSink* sinks[2] = {&outSink, &errSink};
  int open = errFd >= 0 ? 2 : 1;
  if (errFd < 0) fds[1].fd = -1;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      if (*sinks[i]) (*sinks[i])(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& extraPath, const OutputSink& sink, const ChildOptions& options) {
  int outPipe[2];
  int errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0) throwHostError(errno, HostOp::kSpawn);
  const bool capture = options.errors == ChildErrors::kCapture;
  if (capture && pipe2(errPipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throwHostError(err, HostOp::kSpawn);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  if (options.errors == ChildErrors::kDiscard) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else if (capture) {
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  }

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = childEnvironment(extraPath, options.extraEnvironment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);

  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                        envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  if (capture) ::close(errPipe[1]);
  if (err != 0) {
    ::close(outPipe[0]);
    if (capture) ::close(errPipe[0]);
    throwHostError(err, HostOp::kSpawn, program);
  }

  drainPipes(outPipe[0], sink, errPipe[0], options.errorSink);
  ::close(outPipe[0]);
  if (capture) ::close(errPipe[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void writeStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool outputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool errorsAreTerminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<std::string> findExecutable(std::string_view name, const std::string& extraPath) {
  std::string list = extraPath;
  if (const char* path = std::getenv("PATH")) list.append(":").append(path);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string executableDirectory() {
  char buffer[PATH_MAX];
  ssize_t got = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (got <= 0) return ".";
  std::string path(buffer, static_cast<std::size_t>(got));
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace dos
