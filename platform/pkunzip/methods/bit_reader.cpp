#include "platform/pkunzip/methods/bit_reader.h"

#include <cstring>

namespace pkunzip {

bool BitReader::fetch() {
  if (sourceDone_) return false;
  position_ = 0;
  end_ = source_(buffer_, sizeof buffer_);
  if (end_ > sizeof buffer_) end_ = sizeof buffer_;  // a source that overstates stays in bounds
  if (end_ == 0) sourceDone_ = true;
  return end_ != 0;
}

void BitReader::refill() {
  while (count_ <= 56) {
    if (position_ == end_ && !fetch()) return;
    if (count_ == 0 && end_ - position_ >= 8) {
      // Whole word at once while the buffer has it; the common case.
      uint64_t word = 0;
      for (unsigned i = 0; i < 8; ++i) word |= uint64_t{buffer_[position_ + i]} << (8 * i);
      bits_ = word;
      count_ = 64;
      position_ += 8;
      return;
    }
    bits_ |= uint64_t{buffer_[position_++]} << count_;
    count_ += 8;
  }
}

bool BitReader::readBytes(unsigned char* out, size_t length) {
  while (length > 0 && count_ >= 8) {
    *out++ = static_cast<unsigned char>(bits_);
    consume(8);
    --length;
  }
  while (length > 0) {
    if (position_ == end_ && !fetch()) return false;
    size_t piece = end_ - position_;
    if (piece > length) piece = length;
    std::memcpy(out, buffer_ + position_, piece);
    position_ += piece;
    out += piece;
    length -= piece;
  }
  return true;
}

bool BitReader::inputLeft() {
  if (count_ >= 8) return true;
  if (position_ < end_) return true;
  return fetch();
}

}  // namespace pkunzip
