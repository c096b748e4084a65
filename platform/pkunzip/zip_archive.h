// An archive opened with the ZIP library, and its entries as the library
// reads them from the central directory.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace pkunzip {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Opens `hostPath` read-only. On failure returns null and sets `message`
// to the library's reason.
ZipHandle openZip(const std::string& hostPath, std::string& message);

struct ZipEntry {
  uint64_t index = 0;
  std::string rawName;  // name bytes as stored
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  bool encrypted = false;
  std::time_t mtime = 0;
  uint8_t opsys = 0;
  uint32_t externalAttributes = 0;

  bool isDirectory() const {
    return !rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\');
  }
};

// Every entry of `archive` in central directory order. An entry the
// library cannot describe is left out and counted in `unreadable`.
std::vector<ZipEntry> readEntries(zip_t* archive, uint64_t& unreadable);

// Whether the library and zlib can expand `method`.
bool methodSupported(uint16_t method);

}  // namespace pkunzip
