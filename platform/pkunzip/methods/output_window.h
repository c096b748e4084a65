// The output side shared by the dictionary methods: a ring that keeps the
// last bytes written for back references and hands them to the sink in
// large pieces. It counts what it produced against the declared size, so
// an expander never writes past the entry's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

class OutputWindow {
 public:
  // Back references may reach this far; the ring is larger, so flushing
  // never loses bytes a reference can still name.
  static constexpr size_t kMaxDistance = 8192;

  // `sink` must outlive the window; `limit` is the declared size.
  OutputWindow(const ExpandedSink& sink, uint64_t limit) : sink_(sink), left_(limit) {}
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  // Bytes still to produce before the declared size.
  uint64_t left() const { return left_; }
  bool full() const { return left_ == 0; }
  // False once the sink refused a piece; nothing more is taken then.
  bool sinkOpen() const { return sinkOpen_; }

  // Appends one byte. REQUIRES: !full().
  void put(unsigned char byte) {
    ring_[position_] = byte;
    --left_;
    if (++position_ == kSize) flushRing();
  }

  // Appends `length` bytes copied from `distance` (1 to kMaxDistance)
  // bytes back, bytes before the start reading as zero; stops early at
  // the declared size.
  void copy(size_t distance, size_t length) {
    if (length > left_) length = static_cast<size_t>(left_);
    size_t from = (position_ - distance) & (kSize - 1);
    if (distance >= length && from + length <= kSize && position_ + length < kSize) {
      // The common case: source and target apart and neither wrapping.
      std::memcpy(ring_ + position_, ring_ + from, length);
      position_ += length;
      left_ -= length;
      return;
    }
    for (size_t i = 0; i < length; ++i) {
      put(ring_[from]);
      from = (from + 1) & (kSize - 1);
    }
  }

  // Hands the bytes not yet given to the sink; false if it refused them.
  bool flush();

 private:
  static constexpr size_t kSize = 32768;
  static_assert(kSize > 2 * kMaxDistance && (kSize & (kSize - 1)) == 0);

  void flushRing() {
    flush();
    position_ = 0;
    flushed_ = 0;
  }

  const ExpandedSink& sink_;
  uint64_t left_;
  bool sinkOpen_ = true;
  // Zeroed so that references before the start read zeros.
  unsigned char ring_[kSize] = {};
  size_t position_ = 0;
  size_t flushed_ = 0;
};

}  // namespace pkunzip
