// The size an entry of a tar archive has by each of its headers: a pax
// extended header's "size" record and the ustar header's own field. GNU
// tar and libarchive take the pax size, older readers the ustar one; an
// archive where they differ shows each reader other members.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/scan/archive_format.h"
#include "platform/scan/archive_reader.h"

namespace scan {
namespace {

constexpr std::size_t kBlock = 512;

// A numeric field: octal digits (blanks and NULs around them), or
// base-256 when its first byte has the high bit set (GNU and star).
std::optional<std::uint64_t> numericField(std::string_view field) {
  std::uint64_t value = 0;
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80) != 0) {
    for (std::size_t i = 0; i < field.size(); ++i) {
      const auto b = static_cast<unsigned char>(field[i]);
      if (value >> 56 != 0) return std::nullopt;
      value = value << 8 | (i == 0 ? b & 0x7F : b);
    }
    return value;
  }
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return value;
}

struct PaxRecords {
  std::optional<std::uint64_t> size;
  std::optional<std::string> path;
  bool sparse = false;  // GNU sparse records: the ustar size is the stored part
};

// The records ("LENGTH KEY=VALUE\n") of a pax extended header.
PaxRecords paxRecords(std::string_view data) {
  PaxRecords records;
  while (!data.empty()) {
    std::size_t length = 0, i = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && length < data.size()) {
      length = length * 10 + static_cast<std::size_t>(data[i] - '0');
      ++i;
    }
    if (i == 0 || i >= data.size() || data[i] != ' ' || length <= i + 1 || length > data.size()) {
      break;
    }
    const std::string_view record = data.substr(i + 1, length - i - 2);
    const std::size_t equals = record.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = record.substr(0, equals), value = record.substr(equals + 1);
      if (key == "size") {
        std::uint64_t n = 0;
        for (char c : value)
          n = c >= '0' && c <= '9' ? n * 10 + static_cast<std::uint64_t>(c - '0') : n;
        records.size = n;
      } else if (key == "path") {
        records.path = std::string(value);
      } else if (key.rfind("GNU.sparse.", 0) == 0) {
        records.sparse = true;
      }
    }
    data.remove_prefix(length);
  }
  return records;
}

std::string headerName(std::string_view block) {
  std::string name(block.substr(0, 100).substr(0, block.substr(0, 100).find('\0')));
  if (block.substr(257, 5) == "ustar" && block[345] != '\0') {
    std::string_view prefix = block.substr(345, 155);
    name = std::string(prefix.substr(0, prefix.find('\0'))) + "/" + name;
  }
  return name;
}

}  // namespace

std::string tarSizesDisagree(std::string_view tar) {
  std::optional<PaxRecords> pending;  // the pax records of the entry whose header comes next
  for (std::size_t at = 0; tar.size() >= kBlock && at <= tar.size() - kBlock;) {
    const std::string_view block = tar.substr(at, kBlock);
    if (!tarHeaderBlock(block)) return "";
    const char type = block[156];
    const std::optional<std::uint64_t> ustarSize = numericField(block.substr(124, 12));
    if (!ustarSize || *ustarSize > tar.size()) return "";
    std::uint64_t dataSize = *ustarSize;
    if (type == 'x') {
      pending = paxRecords(tar.substr(at + kBlock, *ustarSize));
    } else if (type != 'g' && type != 'L' && type != 'K') {
      const bool regular = type == '0' || type == '\0' || type == '7';
      if (pending && pending->size && regular && !pending->sparse && *pending->size != *ustarSize) {
        return "the pax size and the ustar size of " +
               (pending->path ? *pending->path : headerName(block)) + " differ";
      }
      if (pending && pending->size) dataSize = *pending->size;
      if (type >= '2' && type <= '6') dataSize = 0;  // links, devices, directories, FIFOs
      pending.reset();
    }
    const std::uint64_t padded = (dataSize + kBlock - 1) / kBlock * kBlock;
    if (padded > tar.size() - at - kBlock) return "";
    at += kBlock + padded;
  }
  return "";
}

}  // namespace scan
