#include "platform/dos/event_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos_error.h"
#include "platform/dos/hex_text.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/upload_pin.h"

namespace dos {

std::optional<std::string> eventFilePath() {
  const char* value = std::getenv("ZEBSCAN_EVENTS");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool appendEventLine(const std::string& hostPath, std::string_view line, Durability durability) {
  const int fd = hostOpen(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text(line);
  text.push_back('\n');
  const ssize_t put = hostWrite(fd, text.data(), text.size());
  const bool synced = durability == Durability::kCached || hostFdatasync(fd) == 0;
  hostClose(fd);
  return put == static_cast<ssize_t>(text.size()) && synced;
}

bool syncEventFile(const std::string& hostPath) {
  const int fd = hostOpen(hostPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = hostFdatasync(fd) == 0;
  hostClose(fd);
  return synced;
}

std::string newRunId() {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy to be had: the time and the process still tell runs apart.
    const auto seed = static_cast<unsigned long long>(std::time(nullptr)) << 20 ^
                      static_cast<unsigned long long>(::getpid());
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
  }
  return hexText(bytes, sizeof bytes);
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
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
  const int fd = hostOpen(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> digest;
  try {
    digest = sha256OfDescriptor(fd);
  } catch (const DosError&) {
  }
  hostClose(fd);
  return digest;
}

}  // namespace dos
