#include "platform/dos/file_identity.h"

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {

std::string fileIdentity(const struct stat& st) {
  const long long nanoseconds =
      static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(nanoseconds);
}

std::string fileIdentity(std::string_view dosPath) {
  const HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || hostLstat(host.path.c_str(), &st) != 0) throw DosError(kFileNotFound);
  if (!S_ISREG(st.st_mode)) throw DosError(kPathFileAccessError);
  return fileIdentity(st);
}

}  // namespace dos
