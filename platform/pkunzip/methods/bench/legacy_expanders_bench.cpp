// Expansion speed of the PKZIP 1.x expanders, in bytes of output per
// second, on 4 MB of mixed data encoded by the tests' own encoders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "platform/pkunzip/methods/implode.h"
#include "platform/pkunzip/methods/reduce.h"
#include "platform/pkunzip/methods/shrink.h"
#include "platform/pkunzip/methods/tests/legacy_encoders.h"

namespace {

using pkunzip::testing::Bytes;

const Bytes& input() {
  static const Bytes data = pkunzip::testing::mixedData(4 << 20, 11);
  return data;
}

void run(benchmark::State& state, const pkunzip::Expander& expander,
         const pkunzip::ExpandRequest& request, const Bytes& stream) {
  for (auto _ : state) {
    size_t at = 0;
    pkunzip::CompressedSource source = [&](unsigned char* buffer, size_t capacity) {
      const size_t n = std::min(capacity, stream.size() - at);
      std::memcpy(buffer, stream.data() + at, n);
      at += n;
      return n;
    };
    uint64_t produced = 0;
    pkunzip::ExpandedSink sink = [&](const unsigned char* data, size_t length) {
      benchmark::DoNotOptimize(data);
      produced += length;
      return true;
    };
    const pkunzip::ExpandResult result = expander(request, source, sink);
    if (result.status != pkunzip::ExpandStatus::kDone || produced != request.size)
      state.SkipWithError("expansion failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size));
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(request.size);
}

void BM_Shrink(benchmark::State& state) {
  static const Bytes stream = pkunzip::testing::encodeShrink(input());
  run(state, pkunzip::expandShrink, {1, 0, input().size(), stream.size()}, stream);
}

void BM_Reduce(benchmark::State& state) {
  const auto factor = static_cast<unsigned>(state.range(0));
  const Bytes stream = pkunzip::testing::encodeReduce(input(), {.factor = factor});
  run(state, pkunzip::expandReduce,
      {static_cast<uint16_t>(factor + 1), 0, input().size(), stream.size()}, stream);
}

void BM_Implode(benchmark::State& state) {
  const pkunzip::testing::ImplodeOptions options{state.range(0) != 0, state.range(1) != 0, true};
  const Bytes stream = pkunzip::testing::encodeImplode(input(), options);
  run(state, pkunzip::expandImplode,
      {6, pkunzip::testing::implodeFlags(options), input().size(), stream.size()}, stream);
}

BENCHMARK(BM_Shrink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
// Arguments: 8K window, literal tree.
BENCHMARK(BM_Implode)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
