#include <memory>
#include <unordered_map>

#include "platform/pkunzip/methods/tests/bit_writer.h"
#include "platform/pkunzip/methods/tests/legacy_encoders.h"

namespace pkunzip::testing {
namespace {

constexpr unsigned kTableSize = 8192;
constexpr unsigned kFirstFree = 257;

// The encoder keeps the same table as the expander and changes it at the
// same moments: a code's entry (previous code + this string's first
// byte) is added just before the code is sent, so the string matched may
// be that very entry, the KwKwK case.
class ShrinkTable {
 public:
  ShrinkTable() {
    for (unsigned c = 0; c < kTableSize; ++c) used_[c] = c < 256;
  }
  bool full() const { return nextFree_ >= kTableSize; }
  void add(unsigned prefix, unsigned char byte) {
    if (full()) return;
    prefix_[nextFree_] = prefix;
    suffix_[nextFree_] = byte;
    used_[nextFree_] = true;
    children_[key(prefix, byte)] = nextFree_;
    while (nextFree_ < kTableSize && used_[nextFree_]) ++nextFree_;
  }
  // The code for `prefix` + `byte`, or -1.
  int child(unsigned prefix, unsigned char byte) const {
    auto it = children_.find(key(prefix, byte));
    return it == children_.end() ? -1 : static_cast<int>(it->second);
  }
  void clearLeaves() {
    bool isPrefix[kTableSize] = {};
    for (unsigned c = kFirstFree; c < kTableSize; ++c)
      if (used_[c]) isPrefix[prefix_[c]] = true;
    for (unsigned c = kFirstFree; c < kTableSize; ++c) {
      if (used_[c] && !isPrefix[c]) {
        used_[c] = false;
        children_.erase(key(prefix_[c], suffix_[c]));
      }
    }
    nextFree_ = kFirstFree;
    while (nextFree_ < kTableSize && used_[nextFree_]) ++nextFree_;
  }

 private:
  static unsigned key(unsigned prefix, unsigned char byte) { return prefix << 8 | byte; }
  unsigned prefix_[kTableSize] = {};
  unsigned char suffix_[kTableSize] = {};
  bool used_[kTableSize];
  unsigned nextFree_ = kFirstFree;
  std::unordered_map<unsigned, unsigned> children_;
};

}  // namespace

Bytes encodeShrink(const Bytes& data, const ShrinkOptions& options) {
  BitWriter out;
  auto table = std::make_unique<ShrinkTable>();
  unsigned width = 9;
  int previous = -1;
  unsigned codesSinceClear = 0;
  size_t position = 0;
  while (position < data.size()) {
    if (previous >= 0) table->add(static_cast<unsigned>(previous), data[position]);
    unsigned code = data[position];
    size_t length = 1;
    while (position + length < data.size()) {
      int next = table->child(code, data[position + length]);
      if (next < 0) break;
      code = static_cast<unsigned>(next);
      ++length;
    }
    while (code >= (1u << width)) {
      out.put(256, width);
      out.put(1, width);
      ++width;
    }
    out.put(code, width);
    position += length;
    previous = static_cast<int>(code);
    ++codesSinceClear;
    // Only after a literal: its code is never freed, so the next entry's
    // prefix is still in the table.
    const bool due =
        options.clearAfterCodes != 0 ? codesSinceClear >= options.clearAfterCodes : table->full();
    if (due && code < 256) {
      out.put(256, width);
      out.put(2, width);
      table->clearLeaves();
      codesSinceClear = 0;
    }
  }
  return out.take();
}

}  // namespace pkunzip::testing
