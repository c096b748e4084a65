// The encoders' side of the bit reader: packs values first bit lowest.
#pragma once

#include <cstdint>
#include <vector>

namespace pkunzip::testing {

class BitWriter {
 public:
  void put(uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) {
      if (count_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<unsigned char>(1u << count_);
      count_ = (count_ + 1) & 7;
    }
  }
  std::vector<unsigned char> take() { return std::move(bytes_); }

 private:
  std::vector<unsigned char> bytes_;
  unsigned count_ = 0;
};

}  // namespace pkunzip::testing
