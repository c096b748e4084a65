#include "platform/pkunzip/methods/reduce.h"

#include <cstdint>
#include <memory>

#include "platform/pkunzip/methods/bit_reader.h"
#include "platform/pkunzip/methods/output_window.h"

namespace pkunzip {
namespace {

constexpr unsigned kMaxFollowers = 32;
constexpr unsigned char kDle = 144;

struct FollowerSets {
  unsigned char count[256] = {};
  unsigned char width[256] = {};  // bits of an index into the set
  unsigned char byte[256][kMaxFollowers] = {};
};

// Bits that hold every index below `count`; an index takes one bit even
// when the set has a single byte.
unsigned char indexWidth(unsigned count) {
  unsigned char bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

ExpandResult dataError(const char* why) { return {ExpandStatus::kDataError, why, false}; }

// The back-reference rule of one compression factor: the low `lengthBits`
// of the byte after DLE are the length, the rest the distance's high part.
struct Factor {
  unsigned lengthBits;
  unsigned lengthMask() const { return (1u << lengthBits) - 1; }
};

}  // namespace

ExpandResult expandReduce(const ExpandRequest& request, const CompressedSource& source,
                          const ExpandedSink& sink) {
  if (request.method < 2 || request.method > 5) return dataError("not a reduce method");
  const Factor factor{8 - (request.method - 1u)};
  auto reader = std::make_unique<BitReader>(source);
  auto sets = std::make_unique<FollowerSets>();
  auto out = std::make_unique<OutputWindow>(sink, request.size);

  for (unsigned j = 256; j-- > 0;) {
    uint32_t count = 0;
    if (!reader->read(6, count)) return dataError("reduced data cut short");
    if (count > kMaxFollowers) return dataError("follower set over 32 bytes");
    sets->count[j] = static_cast<unsigned char>(count);
    sets->width[j] = indexWidth(count);
    for (unsigned i = 0; i < count; ++i) {
      uint32_t byte = 0;
      if (!reader->read(8, byte)) return dataError("reduced data cut short");
      sets->byte[j][i] = static_cast<unsigned char>(byte);
    }
  }

  unsigned last = 0;  // the last byte of the follower-set stage
  enum class State { kLiteral, kAfterDle, kLengthByte, kDistanceByte } state = State::kLiteral;
  unsigned code = 0;
  unsigned length = 0;
  while (!out->full()) {
    // The follower-set stage: one byte per round.
    uint32_t value = 0;
    const unsigned count = sets->count[last];
    if (count == 0) {
      if (!reader->read(8, value)) return dataError("reduced data cut short");
    } else {
      uint32_t flag = 0;
      if (!reader->read(1, flag)) return dataError("reduced data cut short");
      if (flag != 0) {
        if (!reader->read(8, value)) return dataError("reduced data cut short");
      } else {
        if (!reader->read(sets->width[last], value)) return dataError("reduced data cut short");
        if (value >= count) return dataError("follower index outside its set");
        value = sets->byte[last][value];
      }
    }
    last = value;

    // The back-reference stage.
    switch (state) {
      case State::kLiteral:
        if (value == kDle) {
          state = State::kAfterDle;
        } else {
          out->put(static_cast<unsigned char>(value));
        }
        break;
      case State::kAfterDle:
        if (value == 0) {
          out->put(kDle);
          state = State::kLiteral;
        } else {
          code = value;
          length = value & factor.lengthMask();
          state = length == factor.lengthMask() ? State::kLengthByte : State::kDistanceByte;
        }
        break;
      case State::kLengthByte:
        length += value;
        state = State::kDistanceByte;
        break;
      case State::kDistanceByte: {
        size_t distance = (code >> factor.lengthBits) * 256u + value + 1u;
        out->copy(distance, length + 3u);
        state = State::kLiteral;
        break;
      }
    }
    if (!out->sinkOpen()) return {ExpandStatus::kStopped, {}, false};
  }
  if (!out->flush()) return {ExpandStatus::kStopped, {}, false};
  return {ExpandStatus::kDone, {}, reader->inputLeft()};
}

}  // namespace pkunzip
