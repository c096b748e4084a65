// The 7z layout read here: a 32-byte signature header (magic, version,
// its CRC, then the next header's offset, size and CRC), and the next
// header, either a plain header (0x01) or an encoded one (0x17): the
// streams information of the packed header. Streams information is a
// pack section (0x06: position, stream count, sizes), a coders section
// (0x07: folders, each a list of coders with their ids and properties,
// then every coder output's size) and a substreams section (0x08), each
// ended by 0x00. Numbers are 7z's variable-length integers.
#include "platform/scan/sevenzip_coders.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace scan {
namespace {

enum : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEncodedHeader = 0x17,
};

constexpr std::string_view kMagic("7z\xBC\xAF\x27\x1C", 6);
constexpr std::string_view kAes = "06F10701", kLzma = "030101", kLzma2 = "21", kCopy = "00";
// A decoded header larger than this is not believed.
constexpr std::uint64_t kLargestHeader = 64u << 20;

struct Malformed {};

class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t byte() {
    if (at_ >= bytes_.size()) throw Malformed{};
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::string_view take(std::uint64_t n) {
    if (n > bytes_.size() - at_) throw Malformed{};
    const std::string_view out = bytes_.substr(at_, n);
    at_ += n;
    return out;
  }
  // 7z's number: the leading one bits of the first byte count the
  // little-endian bytes that follow; its other bits are the high part.
  std::uint64_t number() {
    const std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
      if ((first & mask) == 0) {
        const std::uint64_t high = first & (mask - 1u);
        return value | high << (8 * i);
      }
      value |= static_cast<std::uint64_t>(byte()) << (8 * i);
    }
    return value;
  }
  // A count of things each at least one byte long.
  std::uint64_t count() {
    const std::uint64_t n = number();
    if (n > bytes_.size() - at_) throw Malformed{};
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

struct Coder {
  std::string id;
  std::string_view properties;
};

struct StreamsInfo {
  std::uint64_t packPosition = 0;
  std::vector<std::uint64_t> packSizes;
  std::vector<std::vector<Coder>> folders;
  std::vector<std::uint64_t> unpackSizes;  // every coder output of every folder, in order
};

void skipDigests(Cursor& in, std::uint64_t count) {
  const bool allDefined = in.byte() != 0;
  std::uint64_t defined = count;
  if (!allDefined) {
    defined = 0;
    const std::string_view bits = in.take((count + 7) / 8);
    for (std::uint64_t i = 0; i < count; ++i) {
      defined += (static_cast<unsigned char>(bits[i / 8]) >> (7 - i % 8)) & 1;
    }
  }
  in.take(defined * 4);
}

// Reads a folder's coders; returns how many outputs they have.
std::uint64_t readFolder(Cursor& in, std::vector<Coder>& coders) {
  const std::uint64_t count = in.count();
  if (count == 0 || count > 64) throw Malformed{};
  std::uint64_t inputs = 0, outputs = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t flags = in.byte();
    if ((flags & 0x80) != 0) throw Malformed{};  // alternative methods: never written
    Coder coder;
    coder.id = hex(in.take(flags & 0x0F));
    std::uint64_t coderInputs = 1, coderOutputs = 1;
    if ((flags & 0x10) != 0) {
      coderInputs = in.number();
      coderOutputs = in.number();
      if (coderInputs > 64 || coderOutputs > 64) throw Malformed{};
    }
    if ((flags & 0x20) != 0) coder.properties = in.take(in.number());
    inputs += coderInputs;
    outputs += coderOutputs;
    coders.push_back(std::move(coder));
  }
  if (outputs == 0 || inputs + 1 < outputs) throw Malformed{};
  for (std::uint64_t i = 0; i + 1 < outputs; ++i) {
    in.number();
    in.number();
  }
  const std::uint64_t packed = inputs - (outputs - 1);
  if (packed > 1) {
    for (std::uint64_t i = 0; i < packed; ++i) in.number();
  }
  return outputs;
}

// Reads streams information up to its coders section (what follows is
// not needed).
StreamsInfo readStreamsInfo(Cursor& in) {
  StreamsInfo info;
  for (;;) {
    const std::uint8_t id = in.byte();
    if (id == kEnd || id == kSubStreamsInfo) return info;
    if (id == kPackInfo) {
      info.packPosition = in.number();
      const std::uint64_t streams = in.count();
      for (std::uint8_t part = in.byte(); part != kEnd; part = in.byte()) {
        if (part == kSize) {
          for (std::uint64_t i = 0; i < streams; ++i) info.packSizes.push_back(in.number());
        } else if (part == kCrc) {
          skipDigests(in, streams);
        } else {
          throw Malformed{};
        }
      }
    } else if (id == kUnpackInfo) {
      if (in.byte() != kFolder) throw Malformed{};
      const std::uint64_t folders = in.count();
      if (in.byte() != 0) throw Malformed{};  // folders kept elsewhere: never written
      std::uint64_t outputs = 0;
      for (std::uint64_t i = 0; i < folders; ++i) {
        info.folders.emplace_back();
        outputs += readFolder(in, info.folders.back());
      }
      if (in.byte() != kCodersUnpackSize) throw Malformed{};
      for (std::uint64_t i = 0; i < outputs; ++i) info.unpackSizes.push_back(in.number());
      return info;  // the coders are known
    } else {
      throw Malformed{};
    }
  }
}

// Decodes the packed header of `info` (one folder of one LZMA, LZMA2 or
// Copy coder, as 7-Zip writes it).
std::string decodeHeader(std::string_view archive, const StreamsInfo& info) {
  if (info.folders.size() != 1 || info.folders[0].size() != 1 || info.packSizes.empty() ||
      info.unpackSizes.size() != 1) {
    throw Malformed{};
  }
  const Coder& coder = info.folders[0][0];
  const std::uint64_t start = 32 + info.packPosition, size = info.packSizes[0];
  const std::uint64_t expanded = info.unpackSizes[0];
  if (start > archive.size() || archive.size() - start < size || expanded > kLargestHeader) {
    throw Malformed{};
  }
  const std::string_view packed = archive.substr(start, size);
  if (coder.id == kCopy) {
    if (expanded != size) throw Malformed{};
    return std::string(packed);
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (coder.id == kLzma2) {
    filters[0].id = LZMA_FILTER_LZMA2;
  } else if (coder.id != kLzma) {
    throw Malformed{};
  }
  if (lzma_properties_decode(&filters[0], nullptr,
                             reinterpret_cast<const std::uint8_t*>(coder.properties.data()),
                             coder.properties.size()) != LZMA_OK) {
    throw Malformed{};
  }
  const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, std::free);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) throw Malformed{};
  const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owned(&stream, lzma_end);
  std::string out(expanded, '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  stream.avail_in = packed.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  while (stream.avail_out > 0) {
    const lzma_ret rc = lzma_code(&stream, LZMA_FINISH);
    if (rc == LZMA_STREAM_END) break;
    if (rc != LZMA_OK) throw Malformed{};
  }
  if (stream.avail_out != 0) throw Malformed{};
  return out;
}

void collect(const StreamsInfo& info, std::vector<std::string>& ids) {
  for (const auto& folder : info.folders) {
    for (const Coder& coder : folder) ids.push_back(coder.id);
  }
}

// Reads a plain header (its id byte taken) for the coders it uses.
void readHeader(Cursor& in, std::vector<std::string>& ids) {
  for (std::uint8_t id = in.byte(); id != kEnd && id != kFilesInfo; id = in.byte()) {
    if (id == kArchiveProperties) {
      while (in.byte() != 0) in.take(in.number());
    } else if (id == kAdditionalStreamsInfo) {
      collect(readStreamsInfo(in), ids);
    } else if (id == kMainStreamsInfo) {
      collect(readStreamsInfo(in), ids);
      return;
    } else {
      throw Malformed{};
    }
  }
}

std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

bool looksLike7z(std::string_view head) { return head.substr(0, kMagic.size()) == kMagic; }

SevenZipCoders sevenZipCoders(std::string_view archive) {
  SevenZipCoders result;
  const auto unreadable = [&](const char* why) {
    result.status = SevenZipCoders::Status::kUnreadable;
    result.why = why;
    result.ids.clear();
    return result;
  };
  if (archive.size() < 32 || !looksLike7z(archive)) return unreadable("no 7z signature header");
  const std::uint64_t offset = le(archive, 12, 8), size = le(archive, 20, 8);
  const auto crc = static_cast<std::uint32_t>(le(archive, 28, 4));
  if (size == 0) return result;  // an empty archive
  if (offset > archive.size() - 32 || archive.size() - 32 - offset < size) {
    return unreadable("the archive is cut short");
  }
  std::string header(archive.substr(32 + offset, size));
  if (crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())) !=
      crc) {
    return unreadable("its header is damaged");
  }
  try {
    // An encoded header decodes to a header, which 7-Zip never encodes
    // again; a few rounds are allowed all the same.
    for (int round = 0; round < 4; ++round) {
      Cursor in(header);
      const std::uint8_t id = in.byte();
      if (id == kHeader) {
        readHeader(in, result.ids);
        return result;
      }
      if (id != kEncodedHeader) return unreadable("its header is damaged");
      const StreamsInfo info = readStreamsInfo(in);
      for (const auto& folder : info.folders) {
        for (const Coder& coder : folder) {
          if (coder.id == kAes) {
            result.status = SevenZipCoders::Status::kEncryptedHeader;
            return result;
          }
        }
      }
      header = decodeHeader(archive, info);
    }
  } catch (const Malformed&) {
    return unreadable("its header is damaged");
  }
  return unreadable("its header is damaged");
}

bool engineDecodes7zCoder(std::string_view id) {
  static constexpr std::string_view kDecoded[] = {"00",       "030101",   "21",      "030401",
                                                  "03030103", "03030501", "06F10701"};
  for (const std::string_view known : kDecoded) {
    if (id == known) return true;
  }
  return false;
}

std::string sevenZipCoderName(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"00", "Copy"},          {"03", "Delta"},      {"04", "x86"},
      {"05", "PPC"},           {"06", "IA64"},       {"07", "ARM"},
      {"08", "ARMT"},          {"09", "SPARC"},      {"0A", "ARM64"},
      {"0B", "RISCV"},         {"21", "LZMA2"},      {"030101", "LZMA"},
      {"03030103", "BCJ"},     {"0303011B", "BCJ2"}, {"03030205", "PPC"},
      {"03030401", "IA64"},    {"03030501", "ARM"},  {"03030701", "ARMT"},
      {"03030805", "SPARC"},   {"030401", "PPMd"},   {"040108", "Deflate"},
      {"040109", "Deflate64"}, {"040202", "BZip2"},  {"04F71101", "Zstandard"},
      {"04F71104", "LZ4"},     {"06F10701", "AES"},
  };
  for (const auto& [known, name] : kNames) {
    if (id == known) return std::string(name);
  }
  return "coder " + std::string(id.empty() ? "(none)" : id);
}

}  // namespace scan
