// Writes seeds for the PKZIP 1.x expander targets into OUTDIR/shrink,
// OUTDIR/reduce and OUTDIR/implode: valid streams from the tests'
// encoders, each behind the five request bytes legacy_expander_fuzz.cpp
// reads (flags, with Reduce's factor in the low bits, then the size), so
// that a short run starts from streams that decode to the end.
//
// Usage: pkunzip_legacy_seeds OUTDIR
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pkunzip/methods/tests/legacy_encoders.h"

namespace {

using pkunzip::testing::Bytes;

bool writeSeed(const std::string& dir, const std::string& name, uint16_t flags, const Bytes& data,
               const Bytes& stream) {
  // The target reads 20 bits of size.
  if (data.size() >= (size_t{1} << 20)) return false;
  Bytes seed{static_cast<unsigned char>(flags & 0xff), static_cast<unsigned char>(flags >> 8),
             static_cast<unsigned char>(data.size() & 0xff),
             static_cast<unsigned char>(data.size() >> 8 & 0xff),
             static_cast<unsigned char>(data.size() >> 16 & 0x0f)};
  seed.insert(seed.end(), stream.begin(), stream.end());
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
  return std::fclose(f) == 0 && written;
}

bool makeDir(const std::string& dir) { return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pkunzip_legacy_seeds OUTDIR\n");
    return 2;
  }
  namespace t = pkunzip::testing;
  const std::string out = argv[1];
  const std::string shrink = out + "/shrink", reduce = out + "/reduce", implode = out + "/implode";
  bool ok = makeDir(out) && makeDir(shrink) && makeDir(reduce) && makeDir(implode);

  const Bytes mixed = t::mixedData(1200, 1);
  const Bytes longer = t::mixedData(2500, 2);
  const std::string line = "hello, hello, hello world\r\n";
  const Bytes text(line.begin(), line.end());

  ok = ok && writeSeed(shrink, "mixed", 0, mixed, t::encodeShrink(mixed));
  ok = ok && writeSeed(shrink, "text", 0, text, t::encodeShrink(text));
  ok = ok && writeSeed(shrink, "partial_clears", 0, longer,
                       t::encodeShrink(longer, {.clearAfterCodes = 100}));

  for (unsigned factor = 1; factor <= 4; ++factor) {
    const auto flags = static_cast<uint16_t>(factor - 1);
    ok = ok && writeSeed(reduce, "factor" + std::to_string(factor), flags, mixed,
                         t::encodeReduce(mixed, {.factor = factor}));
  }
  ok = ok && writeSeed(reduce, "literals", 1, mixed,
                       t::encodeReduce(mixed, {.factor = 2, .matches = false}));
  ok = ok && writeSeed(reduce, "set_sizes", 3, longer,
                       t::encodeReduce(longer, {.factor = 4, .varySetSizes = true}));

  for (const bool eightK : {false, true}) {
    for (const bool literalTree : {false, true}) {
      const t::ImplodeOptions options{.eightKWindow = eightK, .literalTree = literalTree};
      ok = ok &&
           writeSeed(implode, std::string(eightK ? "8k" : "4k") + (literalTree ? "_literals" : ""),
                     t::implodeFlags(options), mixed, t::encodeImplode(mixed, options));
    }
  }
  ok = ok && writeSeed(implode, "no_matches", 0, text, t::encodeImplode(text, {.matches = false}));

  if (!ok) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
