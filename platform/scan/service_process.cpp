#include "platform/scan/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos/process.h"
#include "platform/scan/private_directory.h"

extern char** environ;

namespace scan {
namespace {

// The scan service program: beside this executable (the scanner started
// on its own), else in the tool directory as the system finds it.
std::string servicePath() {
  const std::string here = dos::executableDirectory();
  for (const std::string& candidate :
       {here + "/scan-service", here + "/../libexec/zebscan/scan-service"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return here + "/../libexec/zebscan/scan-service";
}

// Reads the service's first line: "READY" or "FAILED reason".
std::string readReadyLine(int fd) {
  std::string line;
  char c;
  while (line.size() < 4096) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace

std::unique_ptr<ServiceProcess> ServiceProcess::start(const std::vector<std::string>& extra,
                                                      std::string& reason) {
  std::unique_ptr<ServiceProcess> service = launch(extra, reason);
  if (!service || !service->awaitReady(reason)) return nullptr;
  return service;
}

std::unique_ptr<ServiceProcess> ServiceProcess::launch(const std::vector<std::string>& extra,
                                                       std::string& reason) {
  std::unique_ptr<ServiceProcess> service(new ServiceProcess());
  service->directory_ = makePrivateDirectory(reason);
  if (service->directory_.empty()) return nullptr;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    reason = std::string("cannot start the scan service: socketpair: ") + std::strerror(errno);
    return nullptr;
  }
  service->lifeline_ = ends[0];
  // The child's end goes to its descriptor 3; kept above it here so that
  // the dup2 always makes a new, inheritable descriptor.
  const int childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  close(ends[1]);

  service->program_ = servicePath();
  const std::string& program = service->program_;
  std::vector<std::string> args = {program, "3", service->directory_};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of its own: Ctrl-C at the terminal is the run's to
  // handle; the service follows the run through its lifeline.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const int rc =
      posix_spawn(&service->pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(childEnd);
  if (rc != 0) {
    service->pid_ = -1;
    reason = "cannot start the scan service " + program + ": " + std::strerror(rc) +
             "; install zebscan with its libexec/zebscan directory";
    return nullptr;
  }
  return service;
}

bool ServiceProcess::awaitReady(std::string& reason) {
  // "READY COUNT TIME"
  const std::string ready = readReadyLine(lifeline_);
  long long count = -1, made = 0;
  if (std::sscanf(ready.c_str(), "READY %lld %lld", &count, &made) != 2) {
    reason = ready.rfind("FAILED ", 0) == 0
                 ? ready.substr(7)
                 : "the scan service " + program_ + " ended before it was ready";
    return false;
  }
  ready_ = true;
  signatures_ = static_cast<long>(count);
  databaseTime_ = static_cast<std::time_t>(made);
  return true;
}

ServiceProcess::~ServiceProcess() {
  if (lifeline_ >= 0) close(lifeline_);
  if (pid_ > 0) {
    // A ready service ends on its own once the lifeline closes; one stuck
    // in a scan is not waited for long. One still loading would not look
    // at its lifeline before the load is done: nobody needs it any more.
    int status;
    bool ended = false;
    for (int i = 0; ready_ && i < 5000 && !ended; ++i) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      ended = done == pid_ || (done < 0 && errno != EINTR);
      if (!ended) usleep(1'000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (!directory_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
}

}  // namespace scan
