#include "fake_clamd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "scan_drive.h"

namespace scan_test {
namespace {

bool readExactly(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void reply(int fd, const std::string& text) {
  const std::string bytes = text + '\0';
  if (write(fd, bytes.data(), bytes.size()) < 0) return;  // the client went away
}

}  // namespace

FakeClamd::FakeClamd(std::string socketPath) : path_(std::move(socketPath)) {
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
  std::string command;
  for (char c; command.size() < 64 && readExactly(connection, &c, 1) && c != '\0';) command += c;
  if (command == "zVERSION") return reply(connection, "ClamAV 0.0.0/fake");
  if (command != "zINSTREAM") return reply(connection, "UNKNOWN COMMAND");
  std::string data;
  for (;;) {
    std::uint32_t length = 0;
    if (!readExactly(connection, &length, sizeof length)) return;
    length = ntohl(length);
    if (length == 0) break;
    std::string chunk(length, '\0');
    if (!readExactly(connection, chunk.data(), length)) return;
    data += chunk;
  }
  ++streams_;
  if (data.find(kEicar) != std::string::npos) return reply(connection, "stream: Fake.EICAR FOUND");
  if (data.find(kFakeClamdErrorText) != std::string::npos) {
    return reply(connection, "Can't scan this ERROR");
  }
  reply(connection, "stream: OK");
}

}  // namespace scan_test
