#include "platform/scan/clamd_expansion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/scan/session_engine.h"

namespace scan {
namespace {

// A memory file holding `bytes`, sealed so that clamd reads just these;
// -1 with `why` when it cannot be made.
int memoryFile(std::string_view bytes, std::string& why) {
  const int fd = memfd_create("zebscan-expansion", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    why = std::string("memfd_create: ") + std::strerror(errno);
    return -1;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string("cannot write a memory file: ") + std::strerror(errno);
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  return fd;
}

}  // namespace

FileVerdict scanExpansionWithClamd(const std::vector<ClamdAddress>& addresses, int timeoutSeconds,
                                   const ExpandedFile& file) {
  std::string why;
  int fd = file.fd();
  const bool own = fd < 0;
  if (own && (fd = memoryFile(file.memory(), why)) < 0) {
    return FileVerdict::notExamined("cannot hand what was expanded to clamd: " + why);
  }
  FileVerdict verdict;
  try {
    verdict = SessionEngine::connect(SessionEngine::Peer::kClamd, addresses, timeoutSeconds)
                  ->scanFile(fd, "");
  } catch (const std::exception& e) {
    verdict =
        FileVerdict::notExamined(std::string("clamd cannot scan what was expanded: ") + e.what());
  }
  if (own) close(fd);
  return verdict;
}

}  // namespace scan
