#include <algorithm>
#include <array>

#include "platform/pkunzip/methods/tests/bit_writer.h"
#include "platform/pkunzip/methods/tests/legacy_encoders.h"
#include "platform/pkunzip/methods/tests/lz_matcher.h"

namespace pkunzip::testing {
namespace {

constexpr unsigned char kDle = 144;

// The first stage: literals with DLE doubled as DLE 0, matches as DLE,
// then a byte of distance high bits and length, an extra length byte when
// the length field is full, then the distance's low byte.
Bytes backReferences(const Bytes& data, const ReduceOptions& options) {
  const unsigned lengthBits = 8 - options.factor;
  const unsigned lengthMask = (1u << lengthBits) - 1;
  const size_t maxDistance = size_t{1} << (8 + options.factor);
  LzMatcher matcher(data, maxDistance, lengthMask + 255 + 3);
  Bytes stage;
  for (size_t position = 0; position < data.size();) {
    Match match = options.matches ? matcher.find(position) : Match{};
    const size_t distanceHigh = match.length != 0 ? (match.distance - 1) >> 8 : 0;
    // DLE 0 is the escaped DLE, so a 3-byte match at distances below 257
    // cannot be sent.
    if (match.length == 3 && distanceHigh == 0) match = {};
    if (match.length == 0) {
      stage.push_back(data[position]);
      if (data[position] == kDle) stage.push_back(0);
      ++position;
      continue;
    }
    const size_t extra = match.length - 3;
    stage.push_back(kDle);
    const unsigned lengthField = extra >= lengthMask ? lengthMask : static_cast<unsigned>(extra);
    stage.push_back(static_cast<unsigned char>(distanceHigh << lengthBits | lengthField));
    if (lengthField == lengthMask) stage.push_back(static_cast<unsigned char>(extra - lengthMask));
    stage.push_back(static_cast<unsigned char>((match.distance - 1) & 0xff));
    for (size_t i = 1; i < match.length; ++i) matcher.skip(position + i);
    position += match.length;
  }
  return stage;
}

unsigned indexWidth(size_t count) {
  unsigned bits = 1;
  while ((size_t{1} << bits) < count) ++bits;
  return bits;
}

}  // namespace

Bytes encodeReduce(const Bytes& data, const ReduceOptions& options) {
  const Bytes stage = backReferences(data, options);
  // Follower sets: each byte's most frequent successors.
  std::vector<std::array<unsigned, 256>> counts(256);
  for (auto& row : counts) row.fill(0);
  unsigned last = 0;
  for (unsigned char byte : stage) {
    ++counts[last][byte];
    last = byte;
  }
  std::vector<Bytes> sets(256);
  for (unsigned j = 0; j < 256; ++j) {
    const size_t limit = options.varySetSizes ? j % 33 : options.maxSetSize;
    Bytes order;
    for (unsigned b = 0; b < 256; ++b)
      if (counts[j][b] != 0) order.push_back(static_cast<unsigned char>(b));
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned char a, unsigned char b) { return counts[j][a] > counts[j][b]; });
    // With varying sizes, pad with unused bytes so that the set really has
    // `limit` members.
    for (unsigned b = 0; options.varySetSizes && order.size() < limit && b < 256; ++b)
      if (std::find(order.begin(), order.end(), b) == order.end())
        order.push_back(static_cast<unsigned char>(b));
    if (order.size() > limit) order.resize(limit);
    sets[j] = order;
  }

  BitWriter out;
  for (unsigned j = 256; j-- > 0;) {
    out.put(static_cast<uint32_t>(sets[j].size()), 6);
    for (unsigned char b : sets[j]) out.put(b, 8);
  }
  last = 0;
  for (unsigned char byte : stage) {
    const Bytes& set = sets[last];
    if (set.empty()) {
      out.put(byte, 8);
    } else {
      auto found = std::find(set.begin(), set.end(), byte);
      if (found == set.end()) {
        out.put(1, 1);
        out.put(byte, 8);
      } else {
        out.put(0, 1);
        out.put(static_cast<uint32_t>(found - set.begin()), indexWidth(set.size()));
      }
    }
    last = byte;
  }
  return out.take();
}

}  // namespace pkunzip::testing
