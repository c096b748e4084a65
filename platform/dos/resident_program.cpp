#include "platform/dos/resident_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/descriptor_passing.h"
#include "platform/dos/resident_request.h"
#include "platform/dos/stop_signals.h"

extern char** environ;

namespace dos {
namespace {

using resident::kDiscardErrors;
using resident::kHaveErrors;
using resident::kReady;
using resident::Reply;
using resident::RequestHeader;

// Far above any environment a run has; a larger request is started the
// ordinary way.
constexpr std::size_t kMaxText = 128 * 1024;
constexpr int kMaxDescriptors = 3;
constexpr int kReadyTimeoutMs = 5000;

ssize_t receiveRetrying(int socket, void* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::recv(socket, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

void appendTexts(std::string& text, char* const* list, std::uint32_t& count) {
  for (; list != nullptr && *list != nullptr; ++list, ++count) text.append(*list).push_back('\0');
}

// A request's texts as the argument and environment lists, each ending
// in nullptr, and the environment's texts as they came.
struct Lists {
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string_view environment;
};

Lists splitTexts(const RequestHeader& header, char* text) {
  Lists lists;
  char* const end = text + header.textBytes;
  for (std::uint32_t i = 0; i < header.argc + header.envc; ++i) {
    if (i == header.argc) lists.environment = std::string_view(text, end - text);
    (i < header.argc ? lists.argv : lists.envp).push_back(text);
    text += std::strlen(text) + 1;
  }
  lists.argv.push_back(nullptr);
  lists.envp.push_back(nullptr);
  return lists;
}

// Puts the request's standard input (empty), output and error in place of
// 0, 1 and 2.
bool takeStreams(const RequestHeader& header, const int* fds) {
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  bool ready = in >= 0 && ::dup2(in, STDIN_FILENO) >= 0 && ::dup2(fds[1], STDOUT_FILENO) >= 0;
  if (in >= 0) ::close(in);
  if (ready && (header.flags & kDiscardErrors) != 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ready = null >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
    if (null >= 0) ::close(null);
  } else if (ready && (header.flags & kHaveErrors) != 0) {
    ready = ::dup2(fds[2], STDERR_FILENO) >= 0;
  }
  return ready;
}

// In the resident's child: the descriptors, directory, CPUs, environment
// and signals of a freshly started program, then the program's own main.
// `anew`: the resident has run commands itself and kept what they read of
// another environment, so the child starts the program afresh instead.
[[noreturn]] void becomeChild(const RequestHeader& header, Lists& lists, const int* fds, int socket,
                              const std::array<struct sigaction, 3>& dispositions,
                              const sigset_t& mask, Invocation invocation, bool anew) {
  ::close(socket);
  const auto stops = caughtStopSignals();
  for (std::size_t i = 0; i < stops.size(); ++i) sigaction(stops[i], &dispositions[i], nullptr);
  if (!takeStreams(header, fds) || ::fchdir(fds[0]) != 0) _exit(127);
  sched_setaffinity(0, sizeof header.cpus, &header.cpus);
  ::close_range(3, ~0U, 0);

  environ = lists.envp.data();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (anew) {
    ::execve("/proc/self/exe", lists.argv.data(), lists.envp.data());
    _exit(127);
  }
  std::exit(invocation(static_cast<int>(header.argc), lists.argv.data()));
}

// Runs the request in the resident itself: its streams, directory, CPUs
// and environment for the time of the command, the resident's own streams
// back afterwards. The wait status of a child that exited with the
// command's status; nullopt when the streams could not be put in place
// (nothing ran: the caller forks instead).
std::optional<int> runHere(const RequestHeader& header, Lists& lists, const int* fds,
                           Invocation invocation) {
  int saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = ::fcntl(i, F_DUPFD_CLOEXEC, 10);
  const auto restore = [&saved] {
    for (int i = 0; i < 3; ++i) {
      if (saved[i] >= 0) {
        ::dup2(saved[i], i);
        ::close(saved[i]);
      }
    }
  };
  if (saved[0] < 0 || saved[1] < 0 || saved[2] < 0 || !takeStreams(header, fds) ||
      ::fchdir(fds[0]) != 0) {
    restore();
    return std::nullopt;
  }
  sched_setaffinity(0, sizeof header.cpus, &header.cpus);
  char** const ownEnvironment = environ;
  environ = lists.envp.data();
  // A reader that went away fails the write, as it would end a child: the
  // resident must outlive it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction pipeBefore {};
  sigaction(SIGPIPE, &ignore, &pipeBefore);

  int status = 1;
  try {
    status = invocation(static_cast<int>(header.argc), lists.argv.data());
  } catch (...) {
    status = 1;
  }
  std::fflush(nullptr);
  std::clearerr(stdin);
  std::clearerr(stdout);
  std::clearerr(stderr);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  environ = ownEnvironment;
  restore();
  return (status & 0xff) << 8;
}

// Whether the texts hold the counted NUL-terminated strings, no more.
bool wellFormed(const RequestHeader& header, const char* text, std::size_t size) {
  if (header.textBytes != size || header.argc == 0) return false;
  std::uint32_t strings = 0;
  for (std::size_t i = 0; i < size; ++i) strings += text[i] == '\0';
  return strings == header.argc + header.envc && (size == 0 || text[size - 1] == '\0');
}

// What of a request's environment the commands run here keep from one to
// the next: what `keptFrom` takes of it, or all of it.
std::string keptPart(const Lists& lists, std::string (*keptFrom)(char* const* envp)) {
  return keptFrom != nullptr ? keptFrom(lists.envp.data()) : std::string(lists.environment);
}

// The commands run by the resident itself: what their environment gave
// the program to keep, once one has run.
struct RunHere {
  const RunInResident* how = nullptr;
  std::optional<std::string> kept;

  // Runs the request here when the program says it may and the part of its
  // environment that is kept is the one kept already (the first sets it).
  std::optional<int> tryRun(const RequestHeader& header, Lists& lists, const int* fds,
                            const std::string& part) {
    if (how == nullptr || (kept && part != *kept)) return std::nullopt;
    // Asked in the request's environment (its PATH finds its programs).
    char** const ownEnvironment = environ;
    environ = lists.envp.data();
    const bool yes = how->test(static_cast<int>(header.argc), lists.argv.data());
    environ = ownEnvironment;
    if (!yes) return std::nullopt;
    const std::optional<int> status = runHere(header, lists, fds, how->invocation);
    if (status && !kept) kept = part;
    return status;
  }
};

// Forks the child for the request and waits for it; closes the request's
// descriptors (set to -1) once the child has them.
Reply forkChild(const RequestHeader& header, Lists& lists, int* fds, int socket,
                const std::array<struct sigaction, 3>& dispositions, const sigset_t& mask,
                Invocation invocation, bool anew) {
  // Every signal blocked across the fork, so that none arrives in the
  // child before its dispositions are the program's own again.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) becomeChild(header, lists, fds, socket, dispositions, mask, invocation, anew);
  const int forkError = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // Closed before the wait, so that the run sees the end of the child's
  // output when the child ends.
  for (int i = 0; i < kMaxDescriptors; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
  if (pid < 0) return {0, forkError};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {1, status};
}

}  // namespace

std::unique_ptr<ResidentProgram> ResidentProgram::start(const std::string& program) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  // Kept above the descriptors the child gets (0 to 3), so that each
  // dup2 in the child makes a new, inheritable descriptor. The resident
  // writes nothing of its own: its children get their output per command.
  const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[1]);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int quiet = null >= 0 ? ::fcntl(null, F_DUPFD_CLOEXEC, 10) : -1;
  if (null >= 0) ::close(null);
  std::string fdText = "3";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(kResidentSwitch),
                             fdText.data(), nullptr};
  ChildStart child;
  child.program = program.c_str();
  child.argv = argv.data();
  child.envp = environ;
  child.out = quiet;
  child.discardErrors = true;
  child.passed = childEnd;
  // Started like any child of the run, not through posix_spawn, which
  // would leave the C library's internal signals ignored in the resident
  // and so in every program it starts.
  const pid_t pid = childEnd >= 0 && quiet >= 0 ? startChild(child) : -1;
  if (childEnd >= 0) ::close(childEnd);
  if (quiet >= 0) ::close(quiet);
  if (pid < 0) {
    ::close(ends[0]);
    return nullptr;
  }
  std::unique_ptr<ResidentProgram> resident(new ResidentProgram(program, ends[0], pid));
  // A program that does not know the switch ends (or says its usage) instead.
  pollfd ready = {ends[0], POLLIN, 0};
  char hello = 0;
  int polled;
  do {
    polled = ::poll(&ready, 1, kReadyTimeoutMs);
  } while (polled < 0 && errno == EINTR);
  if (polled != 1 || receiveRetrying(ends[0], &hello, 1) != 1 || hello != kReady) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    resident->pid_ = -1;
    return nullptr;
  }
  return resident;
}

ResidentProgram::ResidentProgram(std::string program, int socket, pid_t pid)
    : program_(std::move(program)), socket_(socket), pid_(pid) {}

// An idle resident ends at once when its socket closes and is waited for,
// so that no process of the run outlives it; one still waiting for a child
// is not, so that it never holds the run up.
ResidentProgram::~ResidentProgram() {
  const bool idle = socket_ >= 0 && !pending_;
  lose();
  if (idle && pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void ResidentProgram::lose() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
}

bool ResidentProgram::begin(const ChildStart& start) {
  // A child whose end was never asked for (its output's reader gave up
  // with an exception) is waited for first, so that answers and requests
  // stay paired.
  if (pending_) finish();
  if (socket_ < 0) return false;
  RequestHeader header;
  std::string text;
  appendTexts(text, start.argv, header.argc);
  appendTexts(text, start.envp, header.envc);
  if (header.argc == 0 || text.size() > kMaxText) return false;
  header.textBytes = static_cast<std::uint32_t>(text.size());
  if (sched_getaffinity(0, sizeof header.cpus, &header.cpus) != 0) return false;

  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return false;
  int fds[kMaxDescriptors] = {here, start.out, -1};
  int count = 2;
  if (start.discardErrors) {
    header.flags |= kDiscardErrors;
  } else {
    header.flags |= kHaveErrors;
    fds[count++] = start.err >= 0 ? start.err : STDERR_FILENO;
  }

  const iovec parts[2] = {{&header, sizeof header}, {text.data(), text.size()}};
  const bool sent =
      sendWithDescriptors(socket_, parts, 2, fds, static_cast<std::size_t>(count)) >= 0;
  ::close(here);
  if (!sent) lose();
  pending_ = sent;
  return sent;
}

int ResidentProgram::finish() {
  pending_ = false;
  Reply reply;
  if (socket_ < 0 || receiveRetrying(socket_, &reply, sizeof reply) != sizeof reply) {
    lose();
    return SIGKILL;  // the wait status of a child killed by SIGKILL
  }
  return reply.started != 0 ? reply.value : -reply.value;
}

int serveAsResident(int socket, Invocation invocation, const RunInResident* runsHere) {
  // What a program exec'd by the run starts with: given to each child.
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  std::array<struct sigaction, 3> dispositions{};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  const auto stops = caughtStopSignals();
  for (std::size_t i = 0; i < stops.size(); ++i) sigaction(stops[i], &ignore, &dispositions[i]);

  // Not handed on to what a command run here starts.
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  if (::send(socket, &kReady, 1, MSG_NOSIGNAL) != 1) return 1;
  static char text[kMaxText];
  RunHere here{runsHere, std::nullopt};
  for (;;) {
    RequestHeader header;
    const iovec parts[2] = {{&header, sizeof header}, {text, sizeof text}};
    std::vector<int> received;
    bool truncated = false;
    const ssize_t got = receiveWithDescriptors(socket, parts, 2, received, &truncated);
    if (got <= 0) return 0;  // the run has ended

    int fds[kMaxDescriptors] = {-1, -1, -1};
    int count = 0;
    for (int fd : received) {
      if (count < kMaxDescriptors) {
        fds[count++] = fd;
      } else {
        ::close(fd);
      }
    }
    const std::size_t textSize = static_cast<std::size_t>(got) >= sizeof header
                                     ? static_cast<std::size_t>(got) - sizeof header
                                     : 0;
    const int wanted = (header.flags & kHaveErrors) != 0 ? 3 : 2;
    Reply reply;
    if (static_cast<std::size_t>(got) < sizeof header || truncated ||
        count != static_cast<int>(received.size()) || count != wanted ||
        !wellFormed(header, text, textSize)) {
      reply = {0, EINVAL};
    } else {
      Lists lists = splitTexts(header, text);
      const std::string part =
          runsHere != nullptr ? keptPart(lists, runsHere->keptFrom) : std::string();
      if (const auto status = here.tryRun(header, lists, fds, part)) {
        reply = {1, *status};
      } else {
        // A resident that kept what another environment gave has its
        // child start the program afresh.
        const bool anew = here.kept && part != *here.kept;
        reply = forkChild(header, lists, fds, socket, dispositions, mask, invocation, anew);
      }
    }
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
    if (::send(socket, &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) return 0;
  }
}

}  // namespace dos
