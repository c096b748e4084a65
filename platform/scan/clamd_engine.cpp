#include "clamd_engine.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace scan {
namespace {

// Closes the socket on every way out.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool sendAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);  // a closed peer is an error, not SIGPIPE
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// clamd's answer up to its terminating NUL (commands sent with the "z"
// prefix) or the end of the connection.
std::string receiveReply(int fd) {
  std::string reply;
  char buffer[512];
  while (reply.size() < 64 * 1024) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
    if (reply.find('\0') != std::string::npos) break;
  }
  reply = reply.substr(0, reply.find('\0'));
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  return reply;
}

// Sends the file as INSTREAM chunks: a 4-byte length in network order,
// then the bytes; a zero length ends the stream. Returns false when the
// file cannot be read (`error` then says why) or clamd stops taking data
// (it may have answered already, for example when a size limit is hit).
bool streamFile(int socketFd, int fileFd, std::string& error) {
  static constexpr char kCommand[] = "zINSTREAM";
  if (!sendAll(socketFd, kCommand, sizeof kCommand)) return false;  // the NUL included
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = read(fileFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read the file: ") + std::strerror(errno);
      return false;
    }
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(n));
    if (!sendAll(socketFd, &length, sizeof length)) return false;
    if (n == 0) return true;
    if (!sendAll(socketFd, chunk, static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

Verdict verdictFromClamdReply(std::string_view reply) {
  static constexpr std::string_view kStream = "stream: ", kFound = " FOUND";
  if (reply == "stream: OK") return Verdict::clean();
  if (reply.size() > kStream.size() + kFound.size() && reply.substr(0, kStream.size()) == kStream &&
      reply.substr(reply.size() - kFound.size()) == kFound) {
    return Verdict::found(
        std::string(reply.substr(kStream.size(), reply.size() - kStream.size() - kFound.size())));
  }
  if (reply.empty()) return Verdict::notExamined("clamd gave no answer");
  return Verdict::notExamined("clamd: " + std::string(reply));
}

std::unique_ptr<ClamdEngine> ClamdEngine::connect(const ClamdAddress& address) {
  std::string error;
  Socket socket(connectClamd(address, kClamdTimeoutSeconds, error));
  if (socket.fd() < 0) {
    throw EngineStartError("cannot reach " + describeClamdAddress(address) + ": " + error);
  }
  static constexpr char kCommand[] = "zVERSION";
  std::string version;
  if (sendAll(socket.fd(), kCommand, sizeof kCommand)) version = receiveReply(socket.fd());
  if (version.empty()) {
    throw EngineStartError(describeClamdAddress(address) + " does not answer");
  }
  return std::unique_ptr<ClamdEngine>(new ClamdEngine(address, version));
}

ClamdEngine::ClamdEngine(ClamdAddress address, std::string version)
    : address_(std::move(address)), version_(std::move(version)) {}

Verdict ClamdEngine::scanFile(int fd, const std::string& /*name*/) {
  std::string error;
  Socket socket(connectClamd(address_, kClamdTimeoutSeconds, error));
  if (socket.fd() < 0) return Verdict::notExamined("cannot reach clamd: " + error);
  if (!streamFile(socket.fd(), fd, error) && !error.empty()) return Verdict::notExamined(error);
  return verdictFromClamdReply(receiveReply(socket.fd()));
}

std::string ClamdEngine::description() const {
  return version_ + " (" + describeClamdAddress(address_) + ")";
}

}  // namespace scan
