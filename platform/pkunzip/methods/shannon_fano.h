// A Shannon-Fano tree of Implode: read from its run-length coded bit
// lengths, decoded through one lookup table indexed by the next bits of
// the stream (first bit lowest).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pkunzip/methods/bit_reader.h"

namespace pkunzip {

class ShannonFanoTree {
 public:
  static constexpr unsigned kMaxLength = 16;

  // Reads a tree of `values` (64 or 256) codes: a byte giving the number
  // of bytes that follow, less one, then bytes of (count - 1) << 4 |
  // (length - 1). False with `why` set if the input ends, the counts do
  // not give exactly `values` lengths, or the lengths make no prefix code.
  bool read(BitReader& reader, unsigned values, std::string& why);

  // Decodes the next value; -1 if the input ends inside a code or the
  // bits belong to no code (a tree that leaves codes unused).
  int decode(BitReader& reader) const {
    const bool whole = reader.ensure(maxLength_);
    const uint16_t entry = table_[reader.peek(maxLength_)];
    if (entry == kNone) return -1;
    const unsigned length = entry & 0x1fu;
    if (!whole && length > reader.available()) return -1;
    reader.consume(length);
    return entry >> 5;
  }

 private:
  // Table entries are value << 5 | code length.
  static constexpr uint16_t kNone = 0xffff;
  bool build(const unsigned char* lengths, unsigned values, std::string& why);

  unsigned maxLength_ = 1;
  std::vector<uint16_t> table_;
};

}  // namespace pkunzip
