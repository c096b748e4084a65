// Walking an extra field's blocks: a block that runs past the field is
// found, padding of fewer than four bytes is not a block.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {
namespace {

std::string block(uint16_t id, uint16_t declared, size_t actual) {
  std::string out;
  for (uint16_t v : {id, declared}) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  }
  return out + std::string(actual, 'x');
}

TEST(ExtraField, FindsTheFirstBlockThatRunsPastTheField) {
  struct Case {
    const char* what;
    std::string extra;
    std::optional<uint16_t> overrun;
  };
  const Case cases[] = {
      {"empty", "", std::nullopt},
      {"one block that fits exactly", block(0x5455, 5, 5), std::nullopt},
      {"two blocks", block(0x5455, 5, 5) + block(0x7875, 11, 11), std::nullopt},
      {"an empty block", block(0x0000, 0, 0), std::nullopt},
      {"three bytes of padding", block(0x5455, 5, 5) + std::string(3, '\0'), std::nullopt},
      {"one byte short", block(0x5455, 5, 4), 0x5455},
      {"the second block", block(0x5455, 5, 5) + block(0x0001, 16, 8), 0x0001},
      {"a length of 65535", block(0x7075, 0xffff, 10), 0x7075},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overrunningExtraBlock(c.extra), c.overrun) << c.what;
  }
}

}  // namespace
}  // namespace pkunzip
