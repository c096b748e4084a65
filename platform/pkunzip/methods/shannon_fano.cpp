#include "platform/pkunzip/methods/shannon_fano.h"

#include <algorithm>
#include <numeric>

namespace pkunzip {

bool ShannonFanoTree::read(BitReader& reader, unsigned values, std::string& why) {
  uint32_t bytes = 0;
  if (!reader.read(8, bytes)) {
    why = "imploded data cut short";
    return false;
  }
  unsigned char lengths[256];
  unsigned filled = 0;
  for (uint32_t i = 0; i <= bytes; ++i) {
    uint32_t run = 0;
    if (!reader.read(8, run)) {
      why = "imploded data cut short";
      return false;
    }
    const unsigned count = (run >> 4) + 1;
    const unsigned length = (run & 0x0f) + 1;
    if (filled + count > values) {
      why = "implode tree has too many lengths";
      return false;
    }
    std::fill_n(lengths + filled, count, static_cast<unsigned char>(length));
    filled += count;
  }
  if (filled != values) {
    why = "implode tree has too few lengths";
    return false;
  }
  return build(lengths, values, why);
}

// Codes are given longest first, each the previous one plus the step of
// the previous length, as left-aligned 16-bit numbers; the stream sends
// each code's top bit first, so its bits land reversed in the table.
bool ShannonFanoTree::build(const unsigned char* lengths, unsigned values, std::string& why) {
  unsigned order[256];
  std::iota(order, order + values, 0u);
  std::stable_sort(order, order + values,
                   [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
  maxLength_ = lengths[order[values - 1]];
  table_.assign(size_t{1} << maxLength_, kNone);

  uint32_t code = 0;
  uint32_t step = 0;
  for (unsigned i = values; i-- > 0;) {
    const unsigned value = order[i];
    const unsigned length = lengths[value];
    code += step;
    step = uint32_t{1} << (kMaxLength - length);
    if (code % step != 0 || code + step > (uint32_t{1} << kMaxLength)) {
      why = "implode tree lengths make no prefix code";
      return false;
    }
    uint32_t reversed = 0;
    const uint32_t top = code >> (kMaxLength - length);
    for (unsigned bit = 0; bit < length; ++bit)
      reversed |= ((top >> bit) & 1u) << (length - 1 - bit);
    const uint16_t entry = static_cast<uint16_t>(value << 5 | length);
    for (size_t index = reversed; index < table_.size(); index += size_t{1} << length)
      table_[index] = entry;
  }
  return true;
}

}  // namespace pkunzip
