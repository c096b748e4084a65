// Input and output buffers for the library-backed expanders, kept per
// thread: a test of many small entries must not allocate for every one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

constexpr size_t kStreamInputBytes = 256 * 1024;
constexpr size_t kStreamOutputBytes = 256 * 1024;

unsigned char* streamInput();   // kStreamInputBytes
unsigned char* streamOutput();  // kStreamOutputBytes

// The end of a stream was reached with `buffered` bytes of its input not
// taken: counts what the source still holds too, and when anything is
// left sets inputLeft and says in `why` how many bytes (shown as E16).
// Reads the rest of the source into `scratch`.
ExpandResult streamEnded(uint64_t buffered, const CompressedSource& source, unsigned char* scratch,
                         size_t capacity);

ExpandResult dataError(std::string why);

}  // namespace pkunzip
