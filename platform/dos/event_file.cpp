#include "platform/dos/event_file.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos/dos_error.h"
#include "platform/dos/path_resolver.h"

namespace dos {

std::optional<std::string> eventFilePath() {
  const char* value = std::getenv("ZEBSCAN_EVENTS");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool appendEventLine(const std::string& hostPath, std::string_view line) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text(line);
  text.push_back('\n');
  const ssize_t put = ::write(fd, text.data(), text.size());
  ::close(fd);
  return put == static_cast<ssize_t>(text.size());
}

std::optional<std::string> fileSha256(std::string_view dosPath) {
  std::string host;
  try {
    HostPath resolved = resolvePath(dosPath);
    if (!resolved.exists) return std::nullopt;
    host = resolved.path;
  } catch (const DosError&) {
    return std::nullopt;
  }
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  sha256_ctx context;
  sha256_init(&context);
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    sha256_update(&context, static_cast<size_t>(got), buffer);
  }
  ::close(fd);
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

}  // namespace dos
