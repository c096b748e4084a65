#include "platform/pkunzip/extraction_limits.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

TEST(Limits, AmountsWithSuffixes) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"4K", 4096},
      {"300m", 300ull << 20},
      {"4G", 4ull << 30},
      {"2T", 2ull << 40},
      {"", std::nullopt},
      {"G", std::nullopt},
      {"12X", std::nullopt},
      {"1GB", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseAmount(c.text), c.value) << c.text;
}

TEST(Limits, TotalAndRatio) {
  ExtractionLimits limits;
  limits.maxTotal = 1000;
  limits.maxRatio = 10;
  limits.ratioMinSize = 100;
  struct Case {
    uint64_t size, compressed, total;
    bool refused;
  } cases[] = {
      {500, 400, 0, false},  {500, 400, 500, false}, {500, 400, 501, true},
      {1001, 1001, 0, true}, {99, 1, 0, false},      {100, 10, 0, false},
      {100, 9, 0, true},     {200, 0, 0, true},      {0, 0, 1000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(limitExceeded(limits, c.size, c.compressed, c.total).has_value(), c.refused)
        << c.size << "/" << c.compressed << " after " << c.total;
  }
  limits.maxRatio = 0;
  EXPECT_FALSE(limitExceeded(limits, 900, 1, 0)) << "ratio 0 turns the check off";
}

}  // namespace
}  // namespace pkunzip
