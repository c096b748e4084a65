// Greedy match finder for the test encoders: hash chains over 3 bytes,
// bounded depth, so that megabytes encode in a moment.
#pragma once

#include <cstddef>
#include <vector>

namespace pkunzip::testing {

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

class LzMatcher {
 public:
  LzMatcher(const std::vector<unsigned char>& data, size_t maxDistance, size_t maxLength)
      : data_(data),
        maxDistance_(maxDistance),
        maxLength_(maxLength),
        head_(kHashSize, kNone),
        previous_(data.size(), kNone) {}

  // The longest match at `position` found in the chain (length 0 if
  // none of at least 3); then records `position` in the chains.
  Match find(size_t position) {
    Match best;
    if (position + 3 > data_.size()) return best;
    const size_t hash = hashAt(position);
    size_t candidate = head_[hash];
    for (int depth = 0; depth < 32 && candidate != kNone; ++depth) {
      if (position - candidate > maxDistance_) break;
      size_t length = 0;
      while (length < maxLength_ && position + length < data_.size() &&
             data_[candidate + length] == data_[position + length])
        ++length;
      if (length > best.length) best = {length, position - candidate};
      candidate = previous_[candidate];
    }
    previous_[position] = head_[hash];
    head_[hash] = position;
    if (best.length < 3) best = {};
    return best;
  }

  // Records positions a match covers.
  void skip(size_t position) {
    if (position + 3 > data_.size()) return;
    const size_t hash = hashAt(position);
    previous_[position] = head_[hash];
    head_[hash] = position;
  }

 private:
  static constexpr size_t kHashSize = 1 << 15;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t hashAt(size_t p) const {
    return ((data_[p] << 10) ^ (data_[p + 1] << 5) ^ data_[p + 2]) & (kHashSize - 1);
  }

  const std::vector<unsigned char>& data_;
  size_t maxDistance_;
  size_t maxLength_;
  std::vector<size_t> head_;
  std::vector<size_t> previous_;
};

}  // namespace pkunzip::testing
