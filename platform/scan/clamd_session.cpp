#include "platform/scan/clamd_session.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
  Answer version = session->receiveAnswer();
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

ClamdSession::Answer ClamdSession::receiveAnswer() {
  const int id = ++lastId_;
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
  const std::string prefix = std::to_string(id) + ": ";
  if (line.compare(0, prefix.size(), prefix) != 0) {
    return {Outcome::kBroken, "answer out of session: " + line.substr(0, 200)};
  }
  line.erase(0, prefix.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return {Outcome::kAnswered, line};
}

ClamdSession::Answer ClamdSession::scan(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    return {Outcome::kUnreadableFile, std::string("cannot read the file: ") + std::strerror(errno)};
  }
  return address_.kind == ClamdAddress::Kind::kUnixSocket ? passDescriptor(fd) : streamFile(fd);
}

ClamdSession::Answer ClamdSession::passDescriptor(int fd) {
  if (!sendCommand("zFILDES")) return {Outcome::kBroken, lastError("cannot send")};
  // The descriptor travels with one byte of ordinary data.
  char dummy = 0;
  iovec data{&dummy, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  ssize_t n;
  do {
    n = sendmsg(socket_, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return {Outcome::kBroken, lastError("cannot pass the file")};
  return receiveAnswer();
}

ClamdSession::Answer ClamdSession::streamFile(int fd) {
  bool sent = sendCommand("zINSTREAM");
  char chunk[64 * 1024];
  while (sent) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The stream cannot be finished honestly; the session is given up.
      Answer unreadable{Outcome::kUnreadableFile,
                        std::string("cannot read the file: ") + std::strerror(errno)};
      shutdown(socket_, SHUT_RDWR);
      return unreadable;
    }
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(n));
    sent = sendAll(socket_, &length, sizeof length);
    if (n == 0) break;
    sent = sent && sendAll(socket_, chunk, static_cast<std::size_t>(n));
  }
  // clamd may stop taking data and answer early (a size limit); its
  // answer is read either way.
  return receiveAnswer();
}

}  // namespace scan
