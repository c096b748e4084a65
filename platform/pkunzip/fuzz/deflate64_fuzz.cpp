// libFuzzer target for the Deflate64 expander. Each input is expanded
// twice: in one piece, and in pieces whose size its first byte chooses.
// It aborts when the two runs disagree (status, output or leftover input),
// when a data error comes without a reason, or when the output passes
// what the sink allows; AddressSanitizer and UBSan catch the rest.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pkunzip/methods/deflate64.h"

namespace {

constexpr size_t kOutputCap = 4u << 20;

struct Run {
  pkunzip::ExpandResult result;
  std::vector<unsigned char> out;
};

Run expand(const uint8_t* data, size_t size, size_t piece) {
  size_t at = 0;
  const pkunzip::CompressedSource source = [&](unsigned char* buffer, size_t capacity) {
    size_t n = size - at;
    if (n > piece) n = piece;
    if (n > capacity) n = capacity;
    for (size_t i = 0; i < n; ++i) buffer[i] = data[at + i];
    at += n;
    return n;
  };
  Run run;
  const pkunzip::ExpandedSink sink = [&](const unsigned char* bytes, size_t length) {
    if (length > kOutputCap - run.out.size()) return false;
    run.out.insert(run.out.end(), bytes, bytes + length);
    return true;
  };
  run.result = pkunzip::expandDeflate64(pkunzip::ExpandRequest{9, 0, 0, size}, source, sink);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const Run whole = expand(data + 1, size - 1, size);
  const Run pieces = expand(data + 1, size - 1, piece);
  if (whole.result.status != pieces.result.status) std::abort();
  if (whole.result.status == pkunzip::ExpandStatus::kDataError && whole.result.why.empty()) {
    std::abort();
  }
  if (whole.result.status != pkunzip::ExpandStatus::kStopped &&
      (whole.out != pieces.out || whole.result.inputLeft != pieces.result.inputLeft)) {
    std::abort();
  }
  if (whole.out.size() > kOutputCap) std::abort();
  return 0;
}
