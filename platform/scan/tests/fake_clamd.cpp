#include "platform/scan/tests/fake_clamd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/dos/descriptor_passing.h"

namespace scan_test {
namespace {

bool send(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0;  // false: the client went away
}

// The descriptor passed with the next byte: -1 when the byte came
// without one, -2 when the connection ended.
int receiveDescriptor(int connection) {
  char byte;
  const iovec data{&byte, 1};
  std::vector<int> passed;
  const bool got = dos::receiveWithDescriptors(connection, &data, 1, passed) == 1;
  for (std::size_t i = got ? 1 : 0; i < passed.size(); ++i) close(passed[i]);
  if (!got) return -2;
  return passed.empty() ? -1 : passed.front();
}

// The right answer on the file open on `fd`, read from its start.
std::string verdictOn(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.find(FakeClamd::kInfectedText) == std::string::npos) return "OK";
  return std::string(FakeClamd::kFoundName) + " FOUND";
}

}  // namespace

FakeClamd::FakeClamd(std::string socketPath, Fault fault)
    : path_(std::move(socketPath)), fault_(fault) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    throw std::runtime_error("fake clamd cannot listen on " + path_);
  }
  thread_ = std::thread([this] { serve(); });
}

FakeClamd::~FakeClamd() {
  stop_ = true;
  thread_.join();
  close(listener_);
  unlink(path_.c_str());
}

void FakeClamd::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    close(connection);
  }
}

void FakeClamd::answer(int connection) {
  int id = 0;
  std::string command;
  std::vector<std::string> held;  // answers not yet sent, oldest first
  while (!stop_) {
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) {
      // The client has stopped sending: it waits for answers.
      if (fault_ == Fault::kHangUp && !held.empty()) return;
      for (auto answer = held.rbegin(); answer != held.rend(); ++answer) send(connection, *answer);
      held.clear();
      continue;
    }
    char c;
    if (recv(connection, &c, 1, 0) != 1) return;
    if (c != '\0') {
      command += c;
      continue;
    }
    if (command == "zVERSION") {
      send(connection, std::to_string(++id) + ": ClamAV 0.0.0/fake" + '\0');
    } else if (command == "zFILDES") {
      // The byte that carries the descriptor, taken before answering: a
      // close with unread data would reset the connection instead.
      const int passed = receiveDescriptor(connection);
      if (passed == -2) return;
      const std::string verdict = passed >= 0 ? verdictOn(passed) : "not passed ERROR";
      if (passed >= 0) close(passed);
      ++id;
      ++scans_;
      const std::string answer = std::to_string(id) + ": fd[9]: " + verdict + '\0';
      switch (fault_) {
        case Fault::kCutShort:
          send(connection, std::to_string(id) + ": fd[");
          return;
        case Fault::kStall:
          break;
        case Fault::kTrickle:
          for (char byte : answer) {
            if (stop_ || !send(connection, std::string(1, byte))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
          }
          break;
        case Fault::kNonsense:
          send(connection, std::to_string(id + 1000) + ": fd[9]: OK" + '\0');
          break;
        case Fault::kRepeat:
          send(connection, answer + answer);
          break;
        case Fault::kReverse:
        case Fault::kHangUp:
          held.push_back(answer);
          mostUnanswered_ = std::max(mostUnanswered_.load(), static_cast<int>(held.size()));
          break;
      }
    } else if (command == "zEND") {
      return;
    }
    command.clear();
  }
}

}  // namespace scan_test
