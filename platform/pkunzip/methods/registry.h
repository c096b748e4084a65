// Every ZIP compression method this program knows: its number, the name
// the listing shows, and the expander that tests and extracts it.
//
// Test, listing and extraction all ask here, so a method is either
// expanded everywhere or reported (E17) everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

struct MethodInfo {
  uint16_t number = 0;
  const char* listedName = "";  // at most 8 characters, one word
  const char* expandedBy = "";  // for the documentation and messages
  Expander expand;              // empty: known by name, not expanded here
  // Time to expand one compressed byte, deflate's counted as 1: the
  // threads are planned by it (parallel_jobs.h), so a slow method gets
  // them at a smaller archive than deflate.
  unsigned workPerByte = 1;
};

// The method numbered `number`, or null for a number no known tool uses.
const MethodInfo* findMethod(uint16_t number);

// The listing's name: "Stored", "Deflated", ..., "MethodN" when unknown.
std::string methodName(uint16_t number);

// Whether entries of this method can be tested and extracted.
bool methodSupported(uint16_t number);

// The work of expanding `compressedSize` bytes of this method, in bytes of
// deflate that take as long.
uint64_t expansionWork(uint16_t number, uint64_t compressedSize);

}  // namespace pkunzip
