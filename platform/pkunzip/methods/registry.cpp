#include "platform/pkunzip/methods/registry.h"

#include <array>

#include "platform/pkunzip/methods/deflate64.h"
#include "platform/pkunzip/methods/implode.h"
#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/reduce.h"
#include "platform/pkunzip/methods/shrink.h"

namespace pkunzip {

namespace {

// PPMd (98) is named for the listing only: an entry in it is reported as
// not supported. BZip2's work per byte: libbz2 expands about 12 MB of
// its input a second on one thread of the development machine, zlib about
// 100 MB (docs/pkunzip.md, Performance).
const std::array<MethodInfo, 14>& methods() {
  static const std::array<MethodInfo, 14> table = {{
      {0, "Stored", "copied", expandStored},
      {1, "Shrunk", "own expander (shrink.cpp)", expandShrink},
      {2, "Reduced", "own expander (reduce.cpp)", expandReduce},
      {3, "Reduced", "own expander (reduce.cpp)", expandReduce},
      {4, "Reduced", "own expander (reduce.cpp)", expandReduce},
      {5, "Reduced", "own expander (reduce.cpp)", expandReduce},
      {6, "Imploded", "own expander (implode.cpp)", expandImplode},
      {8, "Deflated", "zlib, raw inflate", expandDeflate},
      {9, "Deflat64", "own expander (deflate64.cpp)", expandDeflate64},
      {12, "BZip2", "libbz2", expandBzip2, 8},
      {14, "LZMA", "liblzma, raw LZMA1 decoder", expandLzma},
      {93, "Zstd", "libzstd, streaming", expandZstd},
      {95, "XZ", "liblzma, xz stream decoder", expandXz},
      {98, "PPMd", "not expanded", {}},
  }};
  return table;
}

}  // namespace

const MethodInfo* findMethod(uint16_t number) {
  for (const MethodInfo& method : methods()) {
    if (method.number == number) return &method;
  }
  return nullptr;
}

std::string methodName(uint16_t number) {
  const MethodInfo* method = findMethod(number);
  return method != nullptr ? method->listedName : "Method" + std::to_string(number);
}

bool methodSupported(uint16_t number) {
  const MethodInfo* method = findMethod(number);
  return method != nullptr && static_cast<bool>(method->expand);
}

uint64_t expansionWork(uint16_t number, uint64_t compressedSize) {
  const MethodInfo* method = findMethod(number);
  const uint64_t perByte = method != nullptr ? method->workPerByte : 1;
  // Sizes come from the archive: saturate rather than wrap.
  return compressedSize > UINT64_MAX / perByte ? UINT64_MAX : compressedSize * perByte;
}

}  // namespace pkunzip
