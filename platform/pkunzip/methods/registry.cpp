#include "methods/registry.h"

#include <array>

#include "methods/deflate64.h"
#include "methods/library_expanders.h"

namespace pkunzip {

namespace {

// Methods 1 to 6 (PKZIP 1.x) and 98 are named for the listing; the ones
// without an expander are reported as not supported.
const std::array<MethodInfo, 14>& methods() {
  static const std::array<MethodInfo, 14> table = {{
      {0, "Stored", "copied", expandStored},
      {1, "Shrunk", "not expanded", {}},
      {2, "Reduced", "not expanded", {}},
      {3, "Reduced", "not expanded", {}},
      {4, "Reduced", "not expanded", {}},
      {5, "Reduced", "not expanded", {}},
      {6, "Imploded", "not expanded", {}},
      {8, "Deflated", "zlib, raw inflate", expandDeflate},
      {9, "Deflat64", "own expander (deflate64.cpp)", expandDeflate64},
      {12, "BZip2", "libbz2", expandBzip2},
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

}  // namespace pkunzip
