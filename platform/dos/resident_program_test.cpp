// A resident's child whose set-up fails exits 127, as a program that
// could not be started does: the caller never reads the command's success
// from a child that never ran it where it was asked to. The requests are
// built here, so that the working directory can be one no run would send.
#include "platform/dos/resident_program.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/descriptor_passing.h"
#include "platform/dos/resident_request.h"
#include "test_support/host_files.h"
#include "test_support/temp_dir.h"

namespace dos {
namespace {

// The command of every request: says that it ran.
int sayDone(int, char**) {
  constexpr char kDone[] = "done\n";
  return ::write(STDOUT_FILENO, kDone, sizeof kDone - 1) == sizeof kDone - 1 ? 0 : 1;
}

struct Outcome {
  int started = 0;
  int value = 0;  // the wait status, or the errno of a request refused
  std::string out;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.started != 0 ? "started, wait status " : "not started, errno ") << o.value
            << ", output \"" << o.out << "\"";
}

Outcome exited(int status, std::string out = "") { return {1, W_EXITCODE(status, 0), out}; }

enum class Output { kSent, kMissing };

// A resident serving on its end of a socket pair in a child process of
// the test, running sayDone for each request.
class ServedResident {
 public:
  ServedResident() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      ::_exit(serveAsResident(ends[1], sayDone));
    }
    ::close(ends[1]);
    socket_ = ends[0];
    char ready = 0;
    if (pid_ < 0 || ::recv(socket_, &ready, 1, 0) != 1 || ready != resident::kReady) {
      ::close(socket_);
      socket_ = -1;
    }
  }
  ~ServedResident() {
    if (socket_ >= 0) ::close(socket_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  ServedResident(const ServedResident&) = delete;
  ServedResident& operator=(const ServedResident&) = delete;

  bool ready() const { return socket_ >= 0; }

  // Asks for the command with `directory` as its working directory and,
  // with kSent, a pipe as its standard output (standard error discarded).
  Outcome ask(int directory, Output output) {
    resident::RequestHeader header;
    const std::string text("prog\0", 5);
    header.argc = 1;
    header.flags = resident::kDiscardErrors;
    header.textBytes = static_cast<std::uint32_t>(text.size());
    Outcome o{0, -1, ""};
    int pipe[2];
    if (sched_getaffinity(0, sizeof header.cpus, &header.cpus) != 0 || ::pipe(pipe) != 0) return o;
    const int fds[2] = {directory, pipe[1]};
    const iovec parts[2] = {{&header, sizeof header},
                            {const_cast<char*>(text.data()), text.size()}};
    const std::size_t count = output == Output::kSent ? 2 : 1;
    const bool sent = sendWithDescriptors(socket_, parts, 2, fds, count) >= 0;
    ::close(pipe[1]);
    resident::Reply reply;
    if (sent && ::recv(socket_, &reply, sizeof reply, 0) == sizeof reply) {
      o.started = reply.started;
      o.value = reply.value;
    }
    char buffer[64];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
      o.out.append(buffer, got);
    ::close(pipe[0]);
    return o;
  }

 private:
  int socket_ = -1;
  pid_t pid_ = -1;
};

TEST(ResidentChildTest, ASetUpThatFailsExits127AndRunsNothing) {
  test_support::TempDir dir("resident");
  const std::string file = dir.path() + "/file";
  const std::string unsearchable = dir.path() + "/unsearchable";
  test_support::writeHostFile(file, "bytes");
  ASSERT_EQ(::mkdir(unsearchable.c_str(), 0400), 0);
  struct Case {
    const char* directory;
    std::function<int()> open;
    Output output;
    Outcome expected;
    bool needsNonRoot = false;
  } cases[] = {
      {"a directory it can enter",
       [&] { return ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
       Output::kSent, exited(0, "done\n")},
      {"a regular file", [&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }, Output::kSent,
       exited(127)},
      {"a device", [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }, Output::kSent,
       exited(127)},
      // Root searches every directory.
      {"a directory it may not search",
       [&] { return ::open(unsearchable.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
       Output::kSent, exited(127), true},
      {"a directory, and no output",
       [&] { return ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
       Output::kMissing, Outcome{0, EINVAL, ""}},
  };
  ServedResident resident;
  ASSERT_TRUE(resident.ready());
  for (const Case& c : cases) {
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    const int directory = c.open();
    ASSERT_GE(directory, 0) << c.directory;
    EXPECT_EQ(resident.ask(directory, c.output), c.expected) << c.directory;
    ::close(directory);
  }
  // Still serving after every refusal.
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(resident.ask(directory, Output::kSent), exited(0, "done\n"));
  ::close(directory);
}

}  // namespace
}  // namespace dos
