// Small encoders for the PKZIP 1.x methods, written for the tests and the
// benchmark: each makes a valid stream in the form the expanders read,
// with switches that reach the format's rarer paths (width steps and
// partial clears in Shrink, follower sets of every size in Reduce, both
// windows and tree sets in Implode).
#pragma once

#include <cstdint>
#include <vector>

namespace pkunzip::testing {

using Bytes = std::vector<unsigned char>;

struct ShrinkOptions {
  // Emit a partial clear after this many codes (0: only when the table
  // is full), at the next code that is a literal.
  unsigned clearAfterCodes = 0;
};
Bytes encodeShrink(const Bytes& data, const ShrinkOptions& options = {});

struct ReduceOptions {
  unsigned factor = 1;  // 1 to 4; the method is factor + 1
  bool matches = true;  // false: literals only, DLE bytes still escaped
  // Follower set j holds at most this many bytes; `varySetSizes` makes
  // it j % 33 instead, so every index width is used.
  unsigned maxSetSize = 32;
  bool varySetSizes = false;
};
Bytes encodeReduce(const Bytes& data, const ReduceOptions& options = {});

struct ImplodeOptions {
  bool eightKWindow = false;  // general-purpose bit 1
  bool literalTree = false;   // general-purpose bit 2
  bool matches = true;
};
Bytes encodeImplode(const Bytes& data, const ImplodeOptions& options = {});
// The general-purpose flags that go with `options`.
uint16_t implodeFlags(const ImplodeOptions& options);

// Test data: text-like runs, random bytes, long repeats and DLE bytes.
Bytes mixedData(size_t size, uint32_t seed);

}  // namespace pkunzip::testing
