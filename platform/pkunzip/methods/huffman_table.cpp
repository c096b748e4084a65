#include "platform/pkunzip/methods/huffman_table.h"

namespace pkunzip {

namespace {

uint32_t reversed(uint32_t code, unsigned length) {
  uint32_t out = 0;
  for (unsigned i = 0; i < length; ++i) {
    out = (out << 1) | (code & 1);
    code >>= 1;
  }
  return out;
}

}  // namespace

bool HuffmanTable::build(const uint8_t* lengths, size_t count) {
  unsigned lengthCount[kMaxCodeBits + 1] = {};
  for (size_t s = 0; s < count; ++s) {
    if (lengths[s] > kMaxCodeBits) return false;
    ++lengthCount[lengths[s]];
  }
  lengthCount[0] = 0;
  // Kraft: no length may be given to more codes than are left for it.
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    left <<= 1;
    left -= static_cast<int>(lengthCount[len]);
    if (left < 0) return false;
  }
  uint32_t nextCode[kMaxCodeBits + 2] = {};
  for (unsigned len = 1, code = 0; len <= kMaxCodeBits; ++len) {
    code = (code + lengthCount[len - 1]) << 1;
    nextCode[len] = code;
  }

  const uint32_t primarySize = 1u << primaryBits_;
  std::vector<uint32_t> codes(count);
  // The longest code behind each first-level index decides the size of
  // its second-level table.
  std::vector<uint8_t> longest(primarySize, 0);
  for (size_t s = 0; s < count; ++s) {
    if (lengths[s] == 0) continue;
    codes[s] = reversed(nextCode[lengths[s]]++, lengths[s]);
    if (lengths[s] > primaryBits_) {
      uint8_t& l = longest[codes[s] & (primarySize - 1)];
      if (lengths[s] > l) l = lengths[s];
    }
  }
  entries_.assign(primarySize, 0);
  for (uint32_t i = 0; i < primarySize; ++i) {
    if (longest[i] == 0) continue;
    const unsigned subBits = longest[i] - primaryBits_;
    const size_t offset = entries_.size();
    entries_[i] = kLink | (subBits << 16) | static_cast<uint32_t>(offset);
    entries_.resize(offset + (size_t{1} << subBits), 0);
  }
  for (size_t s = 0; s < count; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    const uint32_t leaf = (len << 16) | static_cast<uint32_t>(s);
    if (len <= primaryBits_) {
      for (uint32_t i = codes[s]; i < primarySize; i += 1u << len) entries_[i] = leaf;
      continue;
    }
    const uint32_t link = entries_[codes[s] & (primarySize - 1)];
    const unsigned subBits = (link >> 16) & 0xff;
    const uint32_t offset = link & 0xffff;
    const unsigned rest = len - primaryBits_;
    for (uint32_t i = codes[s] >> primaryBits_; i < (1u << subBits); i += 1u << rest) {
      entries_[offset + i] = leaf;
    }
  }
  return true;
}

}  // namespace pkunzip
