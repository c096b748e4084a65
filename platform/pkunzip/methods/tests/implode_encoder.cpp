#include <algorithm>
#include <numeric>

#include "platform/pkunzip/methods/tests/bit_writer.h"
#include "platform/pkunzip/methods/tests/legacy_encoders.h"
#include "platform/pkunzip/methods/tests/lz_matcher.h"

namespace pkunzip::testing {
namespace {

// A complete prefix code of `values` (a power of two) lengths, not all
// equal: the even split with value 0 shortened by two, value 1 by one,
// and eight values at the end one longer to pay for them.
std::vector<unsigned> mixedLengths(unsigned values) {
  unsigned even = 0;
  while ((1u << even) < values) ++even;
  std::vector<unsigned> lengths(values, even);
  lengths[0] = even - 2;
  lengths[1] = even - 1;
  // The two shortened take 3 + 1 units of 2^-even more; the eight
  // lengthened give back 8 halves of it.
  for (unsigned i = values - 8; i < values; ++i) lengths[i] = even + 1;
  return lengths;
}

struct Code {
  uint32_t bits = 0;  // top bit first, as the stream sends it
  unsigned length = 0;
};

// The codes the lengths give, built as the ZIP note describes: longest
// first, each the previous plus the previous length's step.
std::vector<Code> codesOf(const std::vector<unsigned>& lengths) {
  std::vector<unsigned> order(lengths.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
  std::vector<Code> codes(lengths.size());
  uint32_t code = 0;
  uint32_t step = 0;
  for (size_t i = order.size(); i-- > 0;) {
    code += step;
    step = uint32_t{1} << (16 - lengths[order[i]]);
    codes[order[i]] = {code >> (16 - lengths[order[i]]), lengths[order[i]]};
  }
  return codes;
}

void putTree(Bytes& header, const std::vector<unsigned>& lengths) {
  Bytes runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (i + run < lengths.size() && run < 16 && lengths[i + run] == lengths[i]) ++run;
    runs.push_back(static_cast<unsigned char>((run - 1) << 4 | (lengths[i] - 1)));
    i += run;
  }
  header.push_back(static_cast<unsigned char>(runs.size() - 1));
  header.insert(header.end(), runs.begin(), runs.end());
}

void putCode(BitWriter& out, const Code& code) {
  for (unsigned i = code.length; i-- > 0;) out.put((code.bits >> i) & 1u, 1);
}

}  // namespace

uint16_t implodeFlags(const ImplodeOptions& options) {
  return static_cast<uint16_t>((options.eightKWindow ? 2 : 0) | (options.literalTree ? 4 : 0));
}

Bytes encodeImplode(const Bytes& data, const ImplodeOptions& options) {
  const auto literalLengths = mixedLengths(256);
  const auto lengthLengths = mixedLengths(64);
  auto distanceLengths = mixedLengths(64);
  std::reverse(distanceLengths.begin(), distanceLengths.end());
  const auto literalCodes = codesOf(literalLengths);
  const auto lengthCodes = codesOf(lengthLengths);
  const auto distanceCodes = codesOf(distanceLengths);

  Bytes stream;
  if (options.literalTree) putTree(stream, literalLengths);
  putTree(stream, lengthLengths);
  putTree(stream, distanceLengths);

  const unsigned lowBits = options.eightKWindow ? 7 : 6;
  const size_t minimum = options.literalTree ? 3 : 2;
  LzMatcher matcher(data, size_t{64} << lowBits, minimum + 63 + 255);
  BitWriter out;
  for (size_t position = 0; position < data.size();) {
    Match match = options.matches ? matcher.find(position) : Match{};
    if (match.length == 0) {
      out.put(1, 1);
      if (options.literalTree) {
        putCode(out, literalCodes[data[position]]);
      } else {
        out.put(data[position], 8);
      }
      ++position;
      continue;
    }
    out.put(0, 1);
    const size_t distance = match.distance - 1;
    out.put(static_cast<uint32_t>(distance & ((1u << lowBits) - 1)), lowBits);
    putCode(out, distanceCodes[distance >> lowBits]);
    const size_t extra = match.length - minimum;
    putCode(out, lengthCodes[extra >= 63 ? 63 : extra]);
    if (extra >= 63) out.put(static_cast<uint32_t>(extra - 63), 8);
    for (size_t i = 1; i < match.length; ++i) matcher.skip(position + i);
    position += match.length;
  }
  Bytes bits = out.take();
  stream.insert(stream.end(), bits.begin(), bits.end());
  return stream;
}

Bytes mixedData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",   "archive ", "upload ", "scan ", "\x90",
                                       "PKZIP ", "file ",    "area ",   "\r\n",  "nightly "};
  Bytes data;
  data.reserve(size);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  while (data.size() < size) {
    const uint32_t kind = next() % 8;
    if (kind < 5) {
      for (const char* c = kWords[next() % 10]; *c != 0; ++c)
        data.push_back(static_cast<unsigned char>(*c));
    } else if (kind == 5) {
      for (uint32_t i = next() % 64; i-- > 0;) data.push_back(static_cast<unsigned char>(next()));
    } else if (kind == 6) {
      data.insert(data.end(), next() % 300, static_cast<unsigned char>(next() % 4));
    } else if (data.size() > 10) {
      // A repeat from further back than most windows reach, and nearer.
      const size_t from = next() % data.size();
      const size_t length = std::min<size_t>(next() % 400, data.size() - from);
      for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = data[from + i];
        data.push_back(byte);
      }
    }
  }
  data.resize(size);
  return data;
}

}  // namespace pkunzip::testing
