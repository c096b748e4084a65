#include "platform/scan/tests/fake_clamd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace scan_test {
namespace {

void send(int fd, const std::string& bytes) {
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;  // the client went away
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
  while (!stop_) {
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    char c;
    // recv drops a passed descriptor with its byte: nothing is scanned here.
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
      if (recv(connection, &c, 1, 0) != 1) return;
      ++id;
      ++scans_;
      if (fault_ == Fault::kCutShort) return send(connection, std::to_string(id) + ": fd[");
      if (fault_ == Fault::kNonsense) send(connection, std::to_string(id + 5) + ": OK" + '\0');
    } else if (command == "zEND") {
      return;
    }
    command.clear();
  }
}

}  // namespace scan_test
