// An LSB-first bit reader over a CompressedSource.
//
// ZIP's bit-oriented methods (Shrink, Reduce, Implode, Deflate and
// Deflate64) all pack their codes starting at the low bit of each byte.
// The reader pulls the source through a fixed buffer and keeps up to 64
// bits ready; it never reads past the source's end, it says so instead:
// `ensure` and `read` return false once too few bits are left, and
// `peek` pads what is missing with zero bits so that a table lookup near
// the end stays inside its table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

class BitReader {
 public:
  // The most bits one `read` or `peek` may ask for.
  static constexpr unsigned kMaxBits = 32;

  // `source` must outlive the reader.
  explicit BitReader(const CompressedSource& source) : source_(source) {}
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Makes at least `count` (<= kMaxBits) bits ready; false if the input
  // ends first (the bits that are there stay ready).
  bool ensure(unsigned count) {
    if (count_ >= count) return true;
    refill();
    return count_ >= count;
  }

  // The next `count` (<= kMaxBits) bits without consuming them, missing
  // bits past the input's end read as zero. Call `ensure` first.
  uint32_t peek(unsigned count) const {
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << count) - 1));
  }

  // Drops `count` ready bits. REQUIRES: count <= available(), count <= kMaxBits.
  void consume(unsigned count) {
    bits_ >>= count;  // count <= kMaxBits, so never a full-width shift
    count_ -= count;
  }

  // Reads `count` (<= kMaxBits) bits into `value`, the first bit read in
  // the lowest place; false, consuming nothing, if the input ends first.
  bool read(unsigned count, uint32_t& value) {
    if (!ensure(count)) return false;
    value = peek(count);
    consume(count);
    return true;
  }

  // Bits ready now, without reading the source.
  unsigned available() const { return count_; }

  // Drops the bits left in the current byte.
  void alignToByte() { consume(count_ % 8); }

  // After alignToByte: copies `length` whole bytes to `out`; false if
  // the input ends first (what was there is copied and consumed).
  bool readBytes(unsigned char* out, size_t length);

  // After the stream's end: whether any whole byte is left in the input
  // beyond the padding bits of the last byte read.
  bool inputLeft();

 private:
  // Tops the bit buffer up to at least 57 bits, or to what the input has.
  void refill();
  // Fetches the next bufferful from the source; false at its end.
  bool fetch();

  const CompressedSource& source_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned char buffer_[8192];
  size_t position_ = 0;
  size_t end_ = 0;
  bool sourceDone_ = false;
};

}  // namespace pkunzip
