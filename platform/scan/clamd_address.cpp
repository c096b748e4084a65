#include "clamd_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scan_engine.h"

namespace scan {
namespace {

bool isLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(in4->sin_addr.s_addr) >> 24) == 127;  // 127.0.0.0/8
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
  }
  return false;
}

void setTimeouts(int fd, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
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
  setTimeouts(fd, timeoutSeconds);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = std::strerror(errno);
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
  // Refuse the whole name when any of its addresses is not loopback, so
  // that the outcome does not depend on which address answers first.
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (!isLoopback(a->ai_addr)) {
      freeaddrinfo(found);
      error = "not a loopback address";
      return -1;
    }
  }
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    setTimeouts(fd, timeoutSeconds);
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

ClamdAddress parseClamdAddress(std::string_view text) {
  ClamdAddress address;
  if (text.empty()) throw EngineStartError("ZEBSCAN_CLAMD is empty");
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
    throw EngineStartError("ZEBSCAN_CLAMD is neither a socket path nor HOST:PORT: " +
                           std::string(text));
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

int connectClamd(const ClamdAddress& address, int timeoutSeconds, std::string& error) {
  return address.kind == ClamdAddress::Kind::kUnixSocket
             ? connectUnix(address.path, timeoutSeconds, error)
             : connectTcp(address, timeoutSeconds, error);
}

std::string describeClamdAddress(const ClamdAddress& address) {
  if (address.kind == ClamdAddress::Kind::kUnixSocket) return "clamd at " + address.path;
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return "clamd at " + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
}

}  // namespace scan
