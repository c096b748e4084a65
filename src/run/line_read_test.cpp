#include "src/run/line_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/run/reading_test_support.h"

namespace zebscan {
namespace {

using test_support::escaped;
using test_support::readToEnd;
using test_support::TextFile;

using namespace std::string_literals;  // inputs with NUL bytes

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;  // what the read loop records
};

const LineCase kLineCases[] = {
    {"", {}},
    {"one\r\ntwo\r\n", {"one", "two"}},
    {"last", {"last"}},
    {"last\r", {"last"}},
    {"\r\n\r\n", {"", ""}},
    // Blanks, commas and quotes are part of the line.
    {"  Total files listed:  \r\n", {"  Total files listed:  "}},
    {"a, \"b\" ,c\r\n", {"a, \"b\" ,c"}},
    {"\"open quote\r\nnext\r\n", {"\"open quote", "next"}},
    {"   ", {"   "}},
    {"\t\r\n", {"\t"}},
    // A line feed not right after a carriage return stays in the line.
    {"one\ntwo\r\n", {"one\ntwo"}},
    {"\nx\r\n", {"\nx"}},
    {"a\r\n\nb\r\n", {"a", "\nb"}},
    // A carriage return without its line feed still ends the line.
    {"a\rb", {"a", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    // NULs are dropped; a line of them is an empty line.
    {"a\0b\r\n"s, {"ab"}},
    {"\0\0"s, {""}},
    // Ctrl-Z ends the text.
    {"\x1a", {}},
    {"a\r\n\x1a"
     "b\r\n",
     {"a"}},
    {"a\x1a"
     "b",
     {"a"}},
    {"a\r\x1a\n", {"a"}},
    // Code page 437 bytes pass unchanged.
    {"\xcd\xcd\xff\r\n", {"\xcd\xcd\xff"}},
};

TEST(LineReadTest, ReadsEachCaseToTheEnd) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE("input " + escaped(c.bytes));
    TextFile text(c.bytes);
    EXPECT_EQ(readToEnd(text.file(), lineRead), c.lines);
  }
}

TEST(LineReadTest, ClosedFileRaises52) {
  TextFile text("a\r\n");
  text.file().close();
  EXPECT_EQ(test_support::codeRaised([&] { lineRead(text.file()); }), 52);
}

}  // namespace
}  // namespace zebscan
