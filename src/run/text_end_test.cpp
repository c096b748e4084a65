#include "src/run/text_end.h"

#include <gtest/gtest.h>

#include <string>

#include "src/run/reading_test_support.h"

namespace zebscan {
namespace {

using test_support::escaped;
using test_support::TextFile;

using namespace std::string_literals;  // inputs with NUL bytes

struct EndCase {
  std::string bytes;
  bool atEnd;
};

const EndCase kEndCases[] = {
    {"", true},
    {"\x1a", true},
    {"\x1a"
     "abc",
     true},
    {"a", false},
    {" ", false},
    {"\r\n", false},
    {"\0"s, false},
    {"\x1b", false},
    {"\xff", false},  // a byte of 255 is data, not the end
};

TEST(AtEndOfTextTest, TellsTheEndWithoutConsuming) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE("input " + escaped(c.bytes));
    TextFile text(c.bytes);
    EXPECT_EQ(atEndOfText(text.file()), c.atEnd);
    EXPECT_EQ(atEndOfText(text.file()), c.atEnd);
    int first = c.bytes.empty() ? -1 : static_cast<unsigned char>(c.bytes[0]);
    EXPECT_EQ(text.file().get(), first);
  }
}

TEST(AtEndOfTextTest, ClosedFileRaises52) {
  TextFile text("a");
  text.file().close();
  EXPECT_EQ(test_support::codeRaised([&] { atEndOfText(text.file()); }), 52);
}

}  // namespace
}  // namespace zebscan
