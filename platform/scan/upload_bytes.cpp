#include "platform/scan/upload_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/pkunzip/zip_layout.h"

namespace scan {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;

// Where the data of `entry` lies, from its local header; nothing when the
// header cannot be read.
std::optional<ByteRange> entryData(const pkunzip::ArchiveFile& file,
                                   const pkunzip::CentralEntry& entry) {
  unsigned char header[kLocalHeaderSize];
  if (!file.readAt(entry.localOffset, header, sizeof header) ||
      pkunzip::le32(header) != kLocalHeaderSignature) {
    return std::nullopt;
  }
  const std::uint64_t start = entry.localOffset + kLocalHeaderSize + pkunzip::le16(header + 26) +
                              pkunzip::le16(header + 28);
  if (start > file.size()) return std::nullopt;
  return ByteRange{start, start + std::min(entry.compressedSize, file.size() - start)};
}

}  // namespace

std::vector<ByteRange> bytesOutsideEntries(int fd, std::uint64_t size) {
  const pkunzip::ArchiveFile file(fd, size);
  std::vector<pkunzip::Problem> problems;  // the test judged them; here only the layout counts
  const std::optional<pkunzip::Layout> layout = pkunzip::readLayout(file, "", problems);
  std::vector<ByteRange> data;
  if (layout) {
    for (const pkunzip::CentralEntry& entry : layout->entries) {
      if (entry.encrypted() || entry.compressedSize == 0) continue;
      if (std::optional<ByteRange> range = entryData(file, entry)) data.push_back(*range);
    }
  }
  std::sort(data.begin(), data.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> outside;
  std::uint64_t at = 0;
  for (const ByteRange& range : data) {
    if (range.start > at) outside.push_back({at, range.start});
    at = std::max(at, range.end);
  }
  if (at < size) outside.push_back({at, size});
  return outside;
}

int outsideBytesFile(int fd, const std::vector<ByteRange>& ranges, std::string& why) {
  // All of the file (one the layout reader cannot read): the file itself,
  // not a copy of it in memory.
  struct stat info;
  if (ranges.size() == 1 && ranges.front().start == 0 && fstat(fd, &info) == 0 &&
      ranges.front().end == static_cast<std::uint64_t>(info.st_size)) {
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) why = std::string("cannot hold the upload's own bytes: ") + std::strerror(errno);
    return own;
  }
  const int memory = memfd_create("zebscan-upload-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory < 0) {
    why = std::string("cannot hold the upload's own bytes: memfd_create: ") + std::strerror(errno);
    return -1;
  }
  for (const ByteRange& range : ranges) {
    off_t offset = static_cast<off_t>(range.start);
    while (static_cast<std::uint64_t>(offset) < range.end) {
      const ssize_t n = sendfile(memory, fd, &offset,
                                 static_cast<std::size_t>(std::min<std::uint64_t>(
                                     range.end - static_cast<std::uint64_t>(offset), 1u << 30)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = std::string("cannot read the upload's own bytes: ") +
              (n < 0 ? std::strerror(errno) : "the file is shorter than it was");
        close(memory);
        return -1;
      }
    }
  }
  fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  return memory;
}

}  // namespace scan
