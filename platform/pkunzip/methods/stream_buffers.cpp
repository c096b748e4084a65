#include "platform/pkunzip/methods/stream_buffers.h"

#include <memory>

namespace pkunzip {

unsigned char* streamInput() {
  thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kStreamInputBytes]);
  return buffer.get();
}

unsigned char* streamOutput() {
  thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kStreamOutputBytes]);
  return buffer.get();
}

ExpandResult streamEnded(uint64_t buffered, const CompressedSource& source, unsigned char* scratch,
                         size_t capacity) {
  uint64_t left = buffered;
  for (size_t got; (got = source(scratch, capacity)) > 0;) left += got;
  ExpandResult result;
  if (left > 0) {
    result.inputLeft = true;
    result.why = std::to_string(left) + " bytes after the end of the compressed data";
  }
  return result;
}

ExpandResult dataError(std::string why) {
  ExpandResult result;
  result.status = ExpandStatus::kDataError;
  result.why = std::move(why);
  return result;
}

}  // namespace pkunzip
