#include "platform/pkunzip/methods/implode.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pkunzip/methods/bit_reader.h"
#include "platform/pkunzip/methods/output_window.h"
#include "platform/pkunzip/methods/shannon_fano.h"

namespace pkunzip {
namespace {

constexpr uint16_t kEightKWindow = 1u << 1;
constexpr uint16_t kLiteralTree = 1u << 2;

ExpandResult dataError(std::string why) {
  return {ExpandStatus::kDataError, std::move(why), false};
}

struct ImplodeTrees {
  ShannonFanoTree literal;
  ShannonFanoTree length;
  ShannonFanoTree distance;
};

}  // namespace

ExpandResult expandImplode(const ExpandRequest& request, const CompressedSource& source,
                           const ExpandedSink& sink) {
  const bool literalTree = (request.flags & kLiteralTree) != 0;
  const unsigned lowDistanceBits = (request.flags & kEightKWindow) != 0 ? 7 : 6;
  const unsigned minimumMatch = literalTree ? 3 : 2;
  auto reader = std::make_unique<BitReader>(source);
  auto trees = std::make_unique<ImplodeTrees>();
  auto out = std::make_unique<OutputWindow>(sink, request.size);

  std::string why;
  if ((literalTree && !trees->literal.read(*reader, 256, why)) ||
      !trees->length.read(*reader, 64, why) || !trees->distance.read(*reader, 64, why))
    return dataError(why);

  while (!out->full()) {
    uint32_t isLiteral = 0;
    if (!reader->read(1, isLiteral)) return dataError("imploded data cut short");
    if (isLiteral != 0) {
      uint32_t byte = 0;
      if (literalTree) {
        const int value = trees->literal.decode(*reader);
        if (value < 0) return dataError("bad imploded literal");
        byte = static_cast<uint32_t>(value);
      } else if (!reader->read(8, byte)) {
        return dataError("imploded data cut short");
      }
      out->put(static_cast<unsigned char>(byte));
    } else {
      uint32_t low = 0;
      if (!reader->read(lowDistanceBits, low)) return dataError("imploded data cut short");
      const int high = trees->distance.decode(*reader);
      if (high < 0) return dataError("bad imploded distance");
      const int lengthCode = trees->length.decode(*reader);
      if (lengthCode < 0) return dataError("bad imploded length");
      size_t length = static_cast<size_t>(lengthCode) + minimumMatch;
      if (lengthCode == 63) {
        uint32_t extra = 0;
        if (!reader->read(8, extra)) return dataError("imploded data cut short");
        length += extra;
      }
      const size_t distance = ((static_cast<size_t>(high) << lowDistanceBits) | low) + 1;
      out->copy(distance, length);
    }
    if (!out->sinkOpen()) return {ExpandStatus::kStopped, {}, false};
  }
  if (!out->flush()) return {ExpandStatus::kStopped, {}, false};
  return {ExpandStatus::kDone, {}, reader->inputLeft()};
}

}  // namespace pkunzip
