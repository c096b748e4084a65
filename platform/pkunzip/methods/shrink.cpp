#include "platform/pkunzip/methods/shrink.h"

#include <cstdint>
#include <memory>

#include "platform/pkunzip/methods/bit_reader.h"
#include "platform/pkunzip/methods/output_window.h"

namespace pkunzip {
namespace {

constexpr unsigned kFirstWidth = 9;
constexpr unsigned kLastWidth = 13;
constexpr unsigned kTableSize = 1u << kLastWidth;
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr uint16_t kNoCode = 0xffff;

// The LZW table: each code above 256 is its prefix's string plus one
// byte. Literals 0..255 are implicit and never freed.
struct ShrinkTable {
  uint16_t prefix[kTableSize];
  unsigned char suffix[kTableSize];
  // The string's first byte and length, so that a code is written
  // backwards straight into place.
  unsigned char first[kTableSize];
  uint16_t length[kTableSize];
  bool used[kTableSize];
  unsigned nextFree = kFirstFree;  // lowest unused code; kTableSize when full

  ShrinkTable() {
    for (unsigned code = 0; code < kTableSize; ++code) {
      used[code] = code < kControl;
      prefix[code] = kNoCode;
      suffix[code] = first[code] = static_cast<unsigned char>(code);
      length[code] = 1;
    }
  }

  void advanceFree() {
    while (nextFree < kTableSize && used[nextFree]) ++nextFree;
  }

  // Adds `previous` + `byte` at the lowest free code, if any is free.
  void add(unsigned previous, unsigned char byte) {
    if (nextFree >= kTableSize) return;
    unsigned code = nextFree;
    prefix[code] = static_cast<uint16_t>(previous);
    suffix[code] = byte;
    first[code] = first[previous];
    // A string longer than the table has codes means a prefix loop; the
    // cap keeps the length bounded and is caught when the code is used.
    unsigned grown = length[previous] + 1u;
    length[code] = static_cast<uint16_t>(grown > kTableSize ? kTableSize + 1 : grown);
    used[code] = true;
    ++nextFree;
    advanceFree();
  }

  // Frees every code that is no other code's prefix.
  void clearLeaves() {
    bool isPrefix[kTableSize] = {};
    for (unsigned code = kFirstFree; code < kTableSize; ++code)
      if (used[code]) isPrefix[prefix[code]] = true;
    for (unsigned code = kFirstFree; code < kTableSize; ++code)
      if (!isPrefix[code]) used[code] = false;
    nextFree = kFirstFree;
    advanceFree();
  }
};

ExpandResult dataError(const char* why) { return {ExpandStatus::kDataError, why, false}; }

}  // namespace

ExpandResult expandShrink(const ExpandRequest& request, const CompressedSource& source,
                          const ExpandedSink& sink) {
  auto reader = std::make_unique<BitReader>(source);
  auto table = std::make_unique<ShrinkTable>();
  auto out = std::make_unique<OutputWindow>(sink, request.size);
  unsigned char string[kTableSize];
  unsigned width = kFirstWidth;
  unsigned previous = kNoCode;

  while (!out->full()) {
    uint32_t code = 0;
    if (!reader->read(width, code)) return dataError("shrunk data cut short");
    if (code == kControl) {
      uint32_t subcode = 0;
      if (!reader->read(width, subcode)) return dataError("shrunk data cut short");
      if (subcode == 1) {
        if (width == kLastWidth) return dataError("shrink code width past 13 bits");
        ++width;
      } else if (subcode == 2) {
        table->clearLeaves();
      } else {
        return dataError("unknown shrink control code");
      }
      continue;
    }

    unsigned length = 0;
    unsigned char lastByte = 0;  // written after the string in the KwKwK case
    bool kwkwk = false;
    unsigned walk = code;
    if (!table->used[code]) {
      // KwKwK: the code about to be defined is the previous string plus
      // its own first byte.
      if (code != table->nextFree || previous == kNoCode) return dataError("undefined shrink code");
      kwkwk = true;
      walk = previous;
      lastByte = table->first[previous];
    }
    length = table->length[walk];
    if (length > kTableSize) return dataError("shrink code loop");
    for (unsigned i = length; i-- > 0;) {
      // The recorded length bounds the walk even if a prefix was reused.
      string[i] = table->suffix[walk];
      walk = table->prefix[walk];
      if (i > 0 && walk == kNoCode) return dataError("shrink code loop");
    }

    if (previous != kNoCode) table->add(previous, string[0]);
    previous = code;

    for (unsigned i = 0; i < length && !out->full(); ++i) out->put(string[i]);
    if (kwkwk && !out->full()) out->put(lastByte);
    if (!out->sinkOpen()) return {ExpandStatus::kStopped, {}, false};
  }
  if (!out->flush()) return {ExpandStatus::kStopped, {}, false};
  return {ExpandStatus::kDone, {}, reader->inputLeft()};
}

}  // namespace pkunzip
