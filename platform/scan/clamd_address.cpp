#include "platform/scan/clamd_address.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/scan/scan_engine.h"

namespace scan {
namespace {

void setTimeouts(int fd, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Connects without blocking longer than `timeoutSeconds`: an address
// that drops packets would otherwise hold the scan for minutes.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutSeconds,
                   std::string& error) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, address, length);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    rc = poll(&waiting, 1, timeoutSeconds * 1000);
    if (rc == 0) {
      error = "no connection within " + std::to_string(timeoutSeconds) + " seconds";
      return false;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    if (rc > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0) {
      errno = pending;
      rc = pending == 0 ? 0 : -1;
    }
  }
  if (rc != 0) {
    error = std::strerror(errno);
    return false;
  }
  fcntl(fd, F_SETFL, flags);
  setTimeouts(fd, timeoutSeconds);
  return true;
}

int connectUnix(const std::string& path, int timeoutSeconds, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (!connectWithin(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                     timeoutSeconds, error)) {
    close(fd);
    return -1;
  }
  return fd;
}

int connectTcp(const ClamdAddress& target, int timeoutSeconds, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found); rc != 0) {
    error = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (!connectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutSeconds, error)) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

ClamdAddress parseClamdAddress(std::string_view text) {
  ClamdAddress address;
  if (text.empty()) throw EngineStartError("ZEBSCAN_CLAMD names an empty address");
  if (text.find('/') != std::string_view::npos) {
    if (text.size() >= sizeof(sockaddr_un{}.sun_path)) {
      throw EngineStartError("clamd socket path too long: " + std::string(text));
    }
    address.path = std::string(text);
    return address;
  }
  address.kind = ClamdAddress::Kind::kTcp;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    throw EngineStartError("ZEBSCAN_CLAMD: " + std::string(text) +
                           " is neither a socket path nor HOST:PORT");
  }
  std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) digits = digits && c >= '0' && c <= '9';
  const unsigned long number = digits ? std::stoul(std::string(port)) : 0;
  if (host.empty() || number == 0 || number > 65535) {
    throw EngineStartError("ZEBSCAN_CLAMD has no usable HOST:PORT: " + std::string(text));
  }
  address.host = std::string(host);
  address.port = std::string(port);
  return address;
}

std::vector<ClamdAddress> parseClamdList(std::string_view text) {
  std::vector<ClamdAddress> list;
  for (;;) {
    const std::size_t comma = text.find(',');
    list.push_back(parseClamdAddress(trimmed(text.substr(0, comma))));
    if (comma == std::string_view::npos) return list;
    text.remove_prefix(comma + 1);
  }
}

int connectClamd(const ClamdAddress& address, int timeoutSeconds, std::string& error) {
  return address.kind == ClamdAddress::Kind::kUnixSocket
             ? connectUnix(address.path, timeoutSeconds, error)
             : connectTcp(address, timeoutSeconds, error);
}

std::string addressText(const ClamdAddress& address) {
  if (address.kind == ClamdAddress::Kind::kUnixSocket) return address.path;
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
}

std::string describeClamdAddress(const ClamdAddress& address) {
  return "clamd at " + addressText(address);
}

}  // namespace scan
