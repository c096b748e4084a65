// The lzop file: a header naming the method and the flags, then blocks of
// LZO1X data, each with its expanded and compressed sizes (big-endian
// 32-bit words) and the checksums the flags ask for, ended by a block
// whose expanded size is 0.
//
//   magic        89 4C 5A 4F 00 0D 0A 1A 0A
//   version      16 bits; from 0x0940 on also "version needed" (16 bits)
//   lib version  16 bits
//   method       8 bits: 1, 2 (LZO1X-1) or 3 (LZO1X-999); level 8 bits from 0x0940
//   flags        32 bits; a filter (32 bits) follows when F_H_FILTER is set
//   mode, mtime  32 bits each; a second mtime word from 0x0940 on
//   name         a length byte and the name
//   checksum     Adler-32 (CRC-32 with F_H_CRC32) of the header from "version" on
//   extra field  with F_H_EXTRA_FIELD: a 32-bit length, the bytes, a checksum
//
// A block's compressed checksum is present only when the block is
// compressed (compressed size below the expanded one); a block stored as
// is has equal sizes.
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/scan/stream_expand.h"

namespace scan {
namespace {

constexpr std::uint32_t kAdler32Data = 0x1, kAdler32Compressed = 0x2, kExtraField = 0x40,
                        kCrc32Data = 0x100, kCrc32Compressed = 0x200, kFilter = 0x800,
                        kHeaderCrc32 = 0x1000;
// lzop writes blocks of 256 KiB; it reads blocks of up to 64 MiB.
constexpr std::uint32_t kLargestBlock = 64u << 20;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool take(std::size_t n, std::string_view& out) {
    if (bytes_.size() - at_ < n) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool byte(std::uint32_t& value) { return word(1, value); }
  bool be16(std::uint32_t& value) { return word(2, value); }
  bool be32(std::uint32_t& value) { return word(4, value); }
  std::size_t at() const { return at_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  bool word(std::size_t n, std::uint32_t& value) {
    std::string_view raw;
    if (!take(n, raw)) return false;
    value = 0;
    for (const char c : raw) value = value << 8 | static_cast<unsigned char>(c);
    return true;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::uint32_t checksum(bool crc, std::string_view data) {
  const auto* p = reinterpret_cast<const Bytef*>(data.data());
  const auto n = static_cast<uInt>(data.size());
  return crc ? static_cast<std::uint32_t>(crc32(0, p, n))
             : static_cast<std::uint32_t>(adler32(1, p, n));
}

bool lzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// Reads one member's header; false with `why` when it is not one lzop writes.
bool readHeader(Reader& in, std::string_view whole, std::uint32_t& flags, std::string& why) {
  std::string_view skipped;
  in.take(9, skipped);  // the magic, already checked
  const std::size_t from = in.at();
  std::uint32_t version, libVersion, needed = 0, method, level = 0, filter, mode, mtime, nameLength;
  bool ok = in.be16(version) && in.be16(libVersion) && (version < 0x0940 || in.be16(needed)) &&
            in.byte(method) && (version < 0x0940 || in.byte(level)) && in.be32(flags) &&
            ((flags & kFilter) == 0 || in.be32(filter)) && in.be32(mode) && in.be32(mtime) &&
            (version < 0x0940 || in.be32(mtime)) && in.byte(nameLength) &&
            in.take(nameLength, skipped);
  if (!ok) {
    why = "the header is cut short";
    return false;
  }
  const std::uint32_t computed =
      checksum((flags & kHeaderCrc32) != 0, whole.substr(from, in.at() - from));
  std::uint32_t stored;
  if (!in.be32(stored) || stored != computed) {
    why = "the header's checksum does not match";
    return false;
  }
  if (method < 1 || method > 3) {
    why = "method " + std::to_string(method) + " is not LZO1X";
    return false;
  }
  if ((flags & kFilter) != 0) {
    why = "the data is filtered";
    return false;
  }
  if ((flags & kExtraField) != 0) {
    std::uint32_t length, extraChecksum;
    if (!in.be32(length) || !in.take(length, skipped) || !in.be32(extraChecksum)) {
      why = "the header is cut short";
      return false;
    }
  }
  return true;
}

}  // namespace

ExpandOutcome expandLzop(std::string_view stream, const ExpandedSink& sink) {
  if (!lzoReady()) return ExpandOutcome::damaged("liblzo2 cannot start");
  Reader in(stream);
  std::vector<char> block;
  // lzop -c of several files writes one member after another.
  do {
    std::uint32_t flags = 0;
    std::string why;
    if (!readHeader(in, stream, flags, why)) return ExpandOutcome::damaged(why);
    for (;;) {
      std::uint32_t expanded, compressed, dataSum = 0, packedSum = 0;
      if (!in.be32(expanded)) return ExpandOutcome::damaged("the stream is cut short");
      if (expanded == 0) break;
      if (!in.be32(compressed)) return ExpandOutcome::damaged("the stream is cut short");
      if (expanded > kLargestBlock || compressed > expanded) {
        return ExpandOutcome::damaged("a block's sizes are impossible");
      }
      const bool dataAdler = (flags & kAdler32Data) != 0, dataCrc = (flags & kCrc32Data) != 0;
      const bool packed = compressed < expanded;
      std::uint32_t ignored = 0;
      bool ok = (!dataAdler || in.be32(dataSum)) && (!dataCrc || in.be32(ignored));
      if (dataCrc && !dataAdler) dataSum = ignored;
      if (packed) {
        ok = ok && ((flags & kAdler32Compressed) == 0 || in.be32(packedSum)) &&
             ((flags & kCrc32Compressed) == 0 || in.be32(ignored));
      }
      std::string_view data;
      if (!ok || !in.take(compressed, data))
        return ExpandOutcome::damaged("the stream is cut short");
      std::string_view out = data;
      if (packed) {
        block.resize(expanded);
        lzo_uint produced = expanded;
        const int rc = lzo1x_decompress_safe(
            reinterpret_cast<const unsigned char*>(data.data()), compressed,
            reinterpret_cast<unsigned char*>(block.data()), &produced, nullptr);
        if (rc != LZO_E_OK || produced != expanded) {
          return ExpandOutcome::damaged("a block is damaged");
        }
        out = std::string_view(block.data(), expanded);
      }
      if ((dataAdler || dataCrc) && checksum(!dataAdler, out) != dataSum) {
        return ExpandOutcome::damaged("a block's checksum does not match");
      }
      if (!sink(out.data(), out.size())) return ExpandOutcome::stopped();
    }
  } while (!in.atEnd() && streamFormatOf(stream.substr(in.at())) == StreamFormat::kLzop);
  if (!in.atEnd()) return ExpandOutcome::damaged("bytes follow the end of the stream");
  return ExpandOutcome::done();
}

}  // namespace scan
