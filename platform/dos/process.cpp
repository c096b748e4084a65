#include "platform/dos/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos/child_start.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/resident_program.h"
#include "platform/dos/stop_signals.h"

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

// In the child: makes `fd` (opened close-on-exec) descriptor `target` for
// the program to come. A descriptor that already is `target` keeps it by
// losing its close-on-exec flag.
bool placeDescriptor(int fd, int target) {
  if (fd < 0) return false;
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) >= 0;
}

}  // namespace

// Starts the child with vfork and execve. The child borrows this process's
// memory until its exec, so every signal is blocked around the start and
// the child gives back the default action only to the signals this system
// catches before it unblocks them: the rest of glibc's posix_spawn work (a
// disposition query for each of the 64 signals, at every one of the twenty
// or so starts per archive) buys nothing here.
pid_t startChild(ChildStart& start) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  const pid_t pid = vfork();
  if (pid == 0) {
    for (int signal : caughtStopSignals()) std::signal(signal, SIG_DFL);
    bool ready = placeDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO) &&
                 placeDescriptor(start.out, STDOUT_FILENO);
    if (ready && start.passed >= 0) ready = placeDescriptor(start.passed, 3);
    if (ready && start.discardErrors) {
      ready = placeDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
    } else if (ready && start.err >= 0) {
      ready = placeDescriptor(start.err, STDERR_FILENO);
    }
    if (ready) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      ::execve(start.program, start.argv, start.envp);
    }
    start.error = errno;
    _exit(127);
  }
  if (pid < 0) start.error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid > 0 && start.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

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

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = childEnvironment(extraPath, options.extraEnvironment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);

  ChildStart start;
  start.program = program.c_str();
  start.argv = argvPointers.data();
  start.envp = envPointers.data();
  start.out = outPipe[1];
  start.err = capture ? errPipe[1] : -1;
  start.discardErrors = options.errors == ChildErrors::kDiscard;
  ResidentProgram* resident = options.resident;
  const bool viaResident = resident != nullptr && resident->begin(start);
  const pid_t pid = viaResident ? 0 : startChild(start);
  const int err = start.error;
  ::close(outPipe[1]);
  if (capture) ::close(errPipe[1]);
  if (pid < 0) {
    ::close(outPipe[0]);
    if (capture) ::close(errPipe[0]);
    throwHostError(err, HostOp::kSpawn, program);
  }

  drainPipes(outPipe[0], sink, errPipe[0], options.errorSink);
  ::close(outPipe[0]);
  if (capture) ::close(errPipe[0]);

  int status = 0;
  if (viaResident) {
    status = resident->finish();
    if (status < 0) throwHostError(-status, HostOp::kSpawn, program);
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

std::optional<std::string> installedFile(std::string_view relative) {
  const std::filesystem::path path =
      (std::filesystem::path(executableDirectory()) / ".." / relative).lexically_normal();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path.string();
}

}  // namespace dos
