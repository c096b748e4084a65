#include "platform/scan/scan_service.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/scan/engine_choice.h"
#include "platform/scan/scan_engine.h"

namespace scan {
namespace {

constexpr std::size_t kLongestCommand = 64;

void sendLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) return;  // the run is gone
}

bool sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int listenAt(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "socket path too long: " + path;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// One client connection: NUL-terminated commands, descriptors arriving
// in ancillary data kept in order until a FILDES takes one.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    for (int passed : descriptors_) close(passed);
    close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Waits for more bytes, or for the lifeline to close. False when the
  // client is gone, misbehaves or the run has ended.
  bool receive(int lifeline, bool& runEnded) {
    pollfd waiting[2] = {{fd_, POLLIN, 0}, {lifeline, POLLIN, 0}};
    while (poll(waiting, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    if (waiting[1].revents != 0) {
      runEnded = true;
      return false;
    }
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (n <= 0) return false;
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
      if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(h) + i * sizeof(int), sizeof passed);
        descriptors_.push_back(passed);
      }
    }
    bytes_.append(buffer, static_cast<std::size_t>(n));
    return bytes_.size() < 4096 && descriptors_.size() < 16;
  }

  // The next command, or false when more bytes are needed.
  bool nextCommand(std::string& command) {
    const std::size_t end = bytes_.find('\0');
    if (end == std::string::npos) return false;
    command = bytes_.substr(0, end);
    bytes_.erase(0, end + 1);
    return true;
  }

  // After FILDES: the one byte that carried the descriptor, and the
  // descriptor. False while it has not arrived.
  bool nextDescriptor(int& passed) {
    if (bytes_.empty() || descriptors_.empty()) return false;
    bytes_.erase(0, 1);
    passed = descriptors_.front();
    descriptors_.pop_front();
    return true;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
  std::string bytes_;
  std::deque<int> descriptors_;
};

std::string scanPassed(ScanEngine& engine, int passed) {
  const std::string subject = "fd[" + std::to_string(passed) + "]: ";
  struct stat st;
  if (fstat(passed, &st) != 0 || !S_ISREG(st.st_mode)) {
    return subject + "not a regular file ERROR";
  }
  const FileVerdict verdict = engine.scanFile(passed, subject);
  switch (verdict.outcome) {
    case FileVerdict::Outcome::kClean:
      return subject + "OK";
    case FileVerdict::Outcome::kFound:
      return subject + verdict.detail + " FOUND";
    case FileVerdict::Outcome::kNotExamined:
      break;
  }
  return subject + verdict.detail + " ERROR";
}

// Answers one connection's commands until it ends. False when the run
// has ended.
bool serveConnection(ScanEngine& engine, int client, int lifeline) {
  Connection connection(client);
  bool session = false, runEnded = false;
  int id = 0;
  std::string command;
  for (;;) {
    while (!connection.nextCommand(command)) {
      if (!connection.receive(lifeline, runEnded)) return !runEnded;
    }
    if (command.size() > kLongestCommand) return true;
    std::string answer;
    if (command == "zIDSESSION") {
      session = true;
      continue;
    } else if (command == "zEND") {
      return true;
    } else if (command == "zVERSION") {
      answer = engine.description();
    } else if (command == "zPING") {
      answer = "PONG";
    } else if (command == "zFILDES") {
      int passed;
      while (!connection.nextDescriptor(passed)) {
        if (!connection.receive(lifeline, runEnded)) return !runEnded;
      }
      answer = scanPassed(engine, passed);
      close(passed);
    } else {
      answer = "UNKNOWN COMMAND";
      session = false;
    }
    ++id;
    if (session) answer = std::to_string(id) + ": " + answer;
    if (!sendAll(connection.fd(), answer + '\0') || !session) return true;
  }
}

}  // namespace

int serveScans(int lifeline, const std::string& directory) {
  signal(SIGPIPE, SIG_IGN);
  struct Cleanup {
    std::string directory;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(directory, ec);
    }
  } cleanup{directory};

  const std::string temporary = directory + "/tmp";
  if (mkdir(temporary.c_str(), 0700) != 0) {
    sendLine(lifeline, "FAILED cannot make " + temporary + ": " + std::strerror(errno));
    return 1;
  }
  // libclamav's own helpers read TMPDIR too.
  setenv("TMPDIR", temporary.c_str(), 1);
  std::unique_ptr<ScanEngine> engine;
  try {
    engine = loadEngine(temporary);
  } catch (const EngineStartError& e) {
    sendLine(lifeline, std::string("FAILED ") + e.what());
    return 1;
  }
  std::string error;
  const int listener = listenAt(directory + "/engine.sock", error);
  if (listener < 0) {
    sendLine(lifeline, "FAILED " + error);
    return 1;
  }
  sendLine(lifeline, "READY");
  for (;;) {
    pollfd waiting[2] = {{listener, POLLIN, 0}, {lifeline, POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waiting[1].revents != 0) break;  // the run has ended: nothing else is ever sent
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0 && !serveConnection(*engine, client, lifeline)) break;
  }
  close(listener);
  return 0;
}

}  // namespace scan
