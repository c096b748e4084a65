#include "platform/scan/clamd_session.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/dos/descriptor_passing.h"

namespace scan {
namespace {

// An answer longer than this is no answer of clamd's.
constexpr std::size_t kLongestAnswer = 64 * 1024;

// Milliseconds left until `due`, at least 0, for poll().
int millisecondsUntil(std::chrono::steady_clock::time_point due) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits until `fd` is ready for `events` or `due` has passed (false,
// errno ETIMEDOUT).
bool readyBefore(int fd, short events, std::chrono::steady_clock::time_point due) {
  for (;;) {
    pollfd waiting{fd, events, 0};
    const int rc = poll(&waiting, 1, millisecondsUntil(due));
    if (rc > 0) return true;
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) errno = ETIMEDOUT;
    return false;
  }
}

}  // namespace

std::unique_ptr<ClamdSession> ClamdSession::open(const ClamdAddress& address, int timeoutSeconds,
                                                 std::string& error) {
  const int fd = connectClamd(address, timeoutSeconds, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<ClamdSession> session(new ClamdSession(address, fd, timeoutSeconds));
  const Deadline due = session->deadline();
  if (!session->sendCommand("zIDSESSION", due) || !session->sendCommand("zVERSION", due)) {
    error = session->sendError("cannot send");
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

ClamdSession::ClamdSession(ClamdAddress address, int socketFd, int timeoutSeconds)
    : address_(std::move(address)), socket_(socketFd), timeoutSeconds_(timeoutSeconds) {}

ClamdSession::~ClamdSession() {
  // A peer that takes nothing more is not waited for.
  sendCommand("zEND", std::chrono::steady_clock::now());
  close(socket_);
}

ClamdSession::Deadline ClamdSession::deadline() const {
  return std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
}

bool ClamdSession::sendAll(const void* data, std::size_t size, Deadline due) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Without waiting: the deadline bounds the whole of it, not each piece.
    const ssize_t n = send(socket_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!readyBefore(socket_, POLLOUT, due)) return false;
      continue;
    }
    if (n <= 0) return false;  // a closed peer is an error, not SIGPIPE
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ClamdSession::sendCommand(const char* command, Deadline due) {
  return sendAll(command, std::strlen(command) + 1, due);  // the NUL included
}

std::string ClamdSession::sendError(const char* what) const {
  return std::string(what) + ": " +
         (errno == ETIMEDOUT || errno == EAGAIN
              ? "not taken within " + std::to_string(timeoutSeconds_) + " seconds"
              : std::strerror(errno));
}

int ClamdSession::nextId() {
  unanswered_.insert(++lastId_);
  return lastId_;
}

ClamdSession::Answer ClamdSession::receive() {
  const Deadline due = deadline();
  std::size_t end;
  while ((end = pending_.find('\0')) == std::string::npos) {
    if (pending_.size() > kLongestAnswer) return {Outcome::kBroken, "answer too long"};
    if (!readyBefore(socket_, POLLIN, due)) {
      if (errno != ETIMEDOUT)
        return {Outcome::kBroken, std::string("no answer: ") + std::strerror(errno)};
      return {Outcome::kBroken, std::string(pending_.empty() ? "no answer" : "no whole answer") +
                                    " within " + std::to_string(timeoutSeconds_) + " seconds"};
    }
    char buffer[4096];
    ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return {Outcome::kBroken, std::string("no answer: ") + std::strerror(errno)};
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
  if (!sendCommand(command, deadline())) {
    problem = {Outcome::kBroken, sendError("cannot send")};
    return false;
  }
  // The descriptor travels with one byte of ordinary data.
  char dummy = 0;
  const iovec data{&dummy, 1};
  const ssize_t n = dos::sendWithDescriptors(socket_, &data, 1, &fd, 1);
  if (n != 1) {
    problem = {Outcome::kBroken, sendError("cannot pass the file")};
    return false;
  }
  return true;
}

bool ClamdSession::streamFile(int fd, Answer& problem) {
  // The whole stream, however fast the peer takes it, within one timeout.
  const Deadline due = deadline();
  bool sent = sendCommand("zINSTREAM", due);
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
    sent = sendAll(&length, sizeof length, due) &&
           (n == 0 || sendAll(chunk, static_cast<std::size_t>(n), due));
    if (!sent && errno == ETIMEDOUT) {
      // A peer that takes the bytes too slowly is as good as gone.
      problem = {Outcome::kBroken, sendError("cannot stream the file")};
      return false;
    }
    if (n == 0) break;
  }
  // clamd may stop taking data and answer early (a size limit); its
  // answer is read either way.
  return true;
}

}  // namespace scan
