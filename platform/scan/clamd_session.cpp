#include "platform/scan/clamd_session.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/dos/descriptor_passing.h"

namespace scan {
namespace {

// An answer longer than this is no answer of clamd's.
constexpr std::size_t kLongestAnswer = 64 * 1024;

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

std::string lastError(const char* what) {
  return std::string(what) + ": " + (errno == EAGAIN ? "no answer in time" : std::strerror(errno));
}

}  // namespace

std::unique_ptr<ClamdSession> ClamdSession::open(const ClamdAddress& address, int timeoutSeconds,
                                                 std::string& error) {
  const int fd = connectClamd(address, timeoutSeconds, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<ClamdSession> session(new ClamdSession(address, fd));
  if (!session->sendCommand("zIDSESSION") || !session->sendCommand("zVERSION")) {
    error = lastError("cannot send");
    return nullptr;
  }
  session->nextId();
  Answer version = session->receive();
  if (version.outcome != Outcome::kAnswered || version.text.empty()) {
    error = version.outcome == Outcome::kAnswered ? "empty VERSION answer" : version.text;
    return nullptr;
  }
  session->version_ = version.text;
  return session;
}

ClamdSession::ClamdSession(ClamdAddress address, int socketFd)
    : address_(std::move(address)), socket_(socketFd) {}

ClamdSession::~ClamdSession() {
  sendCommand("zEND");
  close(socket_);
}

bool ClamdSession::sendCommand(const char* command) {
  return sendAll(socket_, command, std::strlen(command) + 1);  // the NUL included
}

int ClamdSession::nextId() {
  unanswered_.insert(++lastId_);
  return lastId_;
}

ClamdSession::Answer ClamdSession::receive() {
  std::size_t end;
  while ((end = pending_.find('\0')) == std::string::npos) {
    if (pending_.size() > kLongestAnswer) return {Outcome::kBroken, "answer too long"};
    char buffer[4096];
    ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Outcome::kBroken, lastError("no answer")};
    if (n == 0) {
      return {Outcome::kBroken,
              pending_.empty() ? "connection closed without an answer" : "answer cut short"};
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  // "N: ", N one of the commands still waiting for its answer.
  const std::size_t colon = line.find(": ");
  int id = 0;
  bool numbered = colon != std::string::npos && colon > 0 && colon <= 9;
  for (std::size_t i = 0; numbered && i < colon; ++i) {
    numbered = line[i] >= '0' && line[i] <= '9';
    id = id * 10 + (line[i] - '0');
  }
  if (!numbered || unanswered_.erase(id) == 0) {
    return {Outcome::kBroken, "answer out of session: " + line.substr(0, 200)};
  }
  line.erase(0, colon + 2);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return {Outcome::kAnswered, line, id};
}

int ClamdSession::submit(int fd, ScanDepth depth, Answer& problem) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    problem = {Outcome::kUnreadableFile,
               std::string("cannot read the file: ") + std::strerror(errno)};
    return 0;
  }
  const bool sent =
      streams()
          ? streamFile(fd, problem)
          : passDescriptor(fd, depth == ScanDepth::kBytesOnly ? "zRAWFILDES" : "zFILDES", problem);
  return sent ? nextId() : 0;
}

bool ClamdSession::passDescriptor(int fd, const char* command, Answer& problem) {
  if (!sendCommand(command)) {
    problem = {Outcome::kBroken, lastError("cannot send")};
    return false;
  }
  // The descriptor travels with one byte of ordinary data.
  char dummy = 0;
  const iovec data{&dummy, 1};
  const ssize_t n = dos::sendWithDescriptors(socket_, &data, 1, &fd, 1);
  if (n != 1) {
    problem = {Outcome::kBroken, lastError("cannot pass the file")};
    return false;
  }
  return true;
}

bool ClamdSession::streamFile(int fd, Answer& problem) {
  bool sent = sendCommand("zINSTREAM");
  char chunk[64 * 1024];
  while (sent) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The stream cannot be finished honestly; the session is given up.
      problem = {Outcome::kUnreadableFile,
                 std::string("cannot read the file: ") + std::strerror(errno)};
      shutdown(socket_, SHUT_RDWR);
      return false;
    }
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(n));
    sent = sendAll(socket_, &length, sizeof length);
    if (n == 0) break;
    sent = sent && sendAll(socket_, chunk, static_cast<std::size_t>(n));
  }
  // clamd may stop taking data and answer early (a size limit); its
  // answer is read either way.
  return true;
}

}  // namespace scan
