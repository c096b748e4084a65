// Decoding tables for the canonical prefix codes of deflate and
// Deflate64, read LSB-first: a first-level table indexed by the next
// `primaryBits` bits, and second-level tables for longer codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pkunzip {

class HuffmanTable {
 public:
  static constexpr unsigned kMaxCodeBits = 15;

  explicit HuffmanTable(unsigned primaryBits) : primaryBits_(primaryBits) {}

  // Builds the code from the code lengths of `count` symbols (0: unused).
  // False for an over-subscribed set of lengths. An incomplete set is
  // accepted; the missing codes decode as invalid.
  bool build(const uint8_t* lengths, size_t count);

  // An entry: for a symbol, its code length (bits 16-23, 0 for an invalid
  // code) and the symbol (bits 0-15); for a link to a second-level table,
  // kLink, that table's index bits (bits 16-23) and its offset (0-15).
  static constexpr uint32_t kLink = 0x80000000u;
  unsigned primaryBits() const { return primaryBits_; }
  uint32_t entry(size_t index) const { return entries_[index]; }

  // Decodes one symbol from `bits` (the next bits of the stream, at least
  // kMaxCodeBits of them, zeros past the end); returns the entry of the
  // symbol: length in bits 16-23 (0 when invalid), symbol in bits 0-15.
  uint32_t decode(uint32_t bits) const {
    uint32_t e = entries_[bits & ((1u << primaryBits_) - 1)];
    if ((e & kLink) != 0) {
      const unsigned subBits = (e >> 16) & 0xff;
      e = entries_[(e & 0xffff) + ((bits >> primaryBits_) & ((1u << subBits) - 1))];
    }
    return e;
  }

 private:
  unsigned primaryBits_;
  std::vector<uint32_t> entries_;
};

}  // namespace pkunzip
