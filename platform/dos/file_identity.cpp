#include "platform/dos/file_identity.h"

#include <charconv>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

// Reads one decimal number of `text` from `at` up to `stop` (or the end
// when `stop` is 0); false when there is none or more follows.
template <typename Number>
bool readField(std::string_view text, std::size_t& at, char stop, Number& value) {
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || next == begin) return false;
  at = static_cast<std::size_t>(next - text.data());
  if (stop == 0) return at == text.size();
  if (at >= text.size() || text[at] != stop) return false;
  ++at;
  return true;
}

}  // namespace

FileId fileIdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileIdentity fileIdentity(const struct stat& st) {
  return {fileIdOf(st), static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

std::string FileIdentity::text() const {
  return std::to_string(file.device) + ":" + std::to_string(file.inode) + ":" +
         std::to_string(size) + ":" + std::to_string(modifiedNs);
}

std::optional<FileIdentity> FileIdentity::fromText(std::string_view text) {
  FileIdentity identity;
  std::size_t at = 0;
  if (readField(text, at, ':', identity.file.device) &&
      readField(text, at, ':', identity.file.inode) && readField(text, at, ':', identity.size) &&
      readField(text, at, 0, identity.modifiedNs)) {
    return identity;
  }
  return std::nullopt;
}

FileIdentity fileIdentity(std::string_view dosPath) {
  const HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || hostLstat(host.path.c_str(), &st) != 0) throw DosError(kFileNotFound);
  if (!S_ISREG(st.st_mode)) throw DosError(kPathFileAccessError);
  return fileIdentity(st);
}

}  // namespace dos
