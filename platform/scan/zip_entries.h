// The entries of a ZIP archive held in memory, read from its central
// directory (zip64 included), for the methods libclamav does not expand.
//
// Tolerant on purpose: this reader only decides which entries the scanner
// must open itself; libclamav reads the archive on its own. An archive
// whose directory cannot be found gives no entries here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scan {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint64_t size = 0;  // expanded, as declared
  std::string_view data;   // the compressed bytes; empty when they lie outside the archive
  bool dataFound = false;  // the local header was found where the directory says
  bool encrypted() const { return (flags & 1) != 0; }
  bool directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// Whether `head` starts like a ZIP archive (a local header, or the end
// record of an empty archive).
bool looksLikeZip(std::string_view head);

// Every entry of the central directory of `archive`, in order.
std::vector<ZipEntry> zipEntries(std::string_view archive);

}  // namespace scan
