#include "src/run/field_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/run/reading_test_support.h"

namespace zebscan {
namespace {

using test_support::escaped;
using test_support::kPastEnd;
using test_support::readToEnd;
using test_support::TextFile;

using namespace std::string_literals;  // inputs with NUL bytes

struct FieldCase {
  std::string bytes;
  std::vector<std::string> fields;  // what the read loop records
};

const FieldCase kFieldCases[] = {
    // Line ends and commas separate fields.
    {"", {}},
    {"C:\\FILES\r\nLOG.TXT\r\n", {"C:\\FILES", "LOG.TXT"}},
    {"C:\\FILES,LOG.TXT,C:\\BAD,Y\r\n", {"C:\\FILES", "LOG.TXT", "C:\\BAD", "Y"}},
    {"a,b\r\nc", {"a", "b", "c"}},
    {"a, b ,c\r\n", {"a", "b", "c"}},
    {"a,", {"a"}},
    {",,\r\n", {"", "", ""}},
    {"last", {"last"}},
    {"last\r", {"last"}},
    // Quoted fields: commas, line ends and blanks inside are kept.
    {"\"a, b\"\r\nnext\r\n", {"a, b", "next"}},
    {"\"line1\r\nline2\"\r\n", {"line1\r\nline2"}},
    {"\"  x  \"\r\n", {"  x  "}},
    {"   \"a\"\r\n", {"a"}},
    {"\"\"\r\n", {""}},
    {"\"a\0b\"\r\n"s, {"ab"}},
    {"\"a\"", {"a"}},
    {"\"a\"   ", {"a"}},
    // After the closing quote: spaces, then a comma or a line end goes;
    // anything else begins the next field.
    {"\"a\"   ,b\r\n", {"a", "b"}},
    {"\"a\"  \r\nb\r\n", {"a", "b"}},
    {"\"a\"\rb\r\n", {"a", "b"}},
    {"\"a\"  b,c\r\n", {"a", "b", "c"}},
    {"\"a\"x\r\n", {"a", "x"}},
    {"\"a\"\"b\"\r\n", {"a", "b"}},
    {"\"a\"\nb\r\n", {"a", "b"}},
    // An unclosed quote runs to the end of the text.
    {"\"abc,def\r\nghi", {"abc,def\r\nghi"}},
    {"\"abc\x1a"
     "def\"\r\n",
     {"abc"}},
    // A quote that does not open the field is an ordinary byte.
    {"ab\"c,d\"e\r\n", {"ab\"c", "d\"e"}},
    {"\t\"a,b\"\r\n", {"\"a", "b\""}},
    // Line feeds do not end a field; they are dropped.
    {"one\ntwo\nthree\n", {"onetwothree"}},
    {"C:\\FILES\nLOG.TXT\nC:\\BAD\nY\n", {"C:\\FILESLOG.TXTC:\\BADY"}},
    {"\nx\r\n", {"x"}},
    // A carriage return ends a field; a following byte other than a line
    // feed stays for the next read.
    {"a\rb\r\n", {"a", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    // A carriage return right after a dropped line feed is dropped too.
    {"a\n\rb\r\n", {"ab"}},
    {"a\n\r\nb\r\n", {"ab"}},
    {"a\n\r\rb\r\n", {"a", "b"}},
    {"a\n\0\rb\r\n"s, {"a", "b"}},  // only the very next byte counts
    // NULs are dropped.
    {"a\0b\r\n\0\r\n"s, {"ab", ""}},
    // Trimming: leading spaces and tabs, trailing spaces; trailing tabs
    // and inner blanks stay.
    {"  two words  \r\n", {"two words"}},
    {"\t \tname\r\n", {"name"}},
    {"name\t\r\n", {"name\t"}},
    {"name \t \r\n", {"name \t"}},
    {"\t\r\n", {""}},
    {"\t\t", {""}},
    // Empty lines and lines of blanks give empty fields.
    {"\r\n\r\n", {"", ""}},
    {"   \r\nx\r\n", {"", "x"}},
    // Blanks before the end of the text: the read finds no field.
    {"a\r\n   ", {"a", kPastEnd}},
    {"   ", {kPastEnd}},
    // Ctrl-Z ends the text; nothing after it is read.
    {"\x1a", {}},
    {"a\r\n\x1a"
     "b\r\n",
     {"a"}},
    {"a\x1a"
     "b\r\n",
     {"a"}},
    {"a\r\x1a\n", {"a"}},
    {"   \x1a"
     "b",
     {kPastEnd}},
    {"\"a\"  \x1a,b", {"a"}},
    // Code page 437 bytes pass unchanged.
    {"\x81"
     "ber\xff\r\n\xe1\r\n",
     {"\x81"
      "ber\xff",
      "\xe1"}},
};

TEST(FieldReadTest, ReadsEachCaseToTheEnd) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE("input " + escaped(c.bytes));
    TextFile text(c.bytes);
    EXPECT_EQ(readToEnd(text.file(), fieldRead), c.fields);
  }
}

TEST(FieldReadTest, HasNoLengthLimit) {
  std::string longName(100000, 'x');
  TextFile text(longName + "\r\n\"" + longName + "\"");
  EXPECT_EQ(readToEnd(text.file(), fieldRead), (std::vector<std::string>{longName, longName}));
}

TEST(FieldReadTest, LeavesTheRestForTheNextRead) {
  // A read consumes its field and separator only: other reads of the same
  // open file go on from there.
  TextFile text("first,second\r\n\"third\"  fourth\r\nfifth");
  EXPECT_EQ(fieldRead(text.file()), "first");
  EXPECT_EQ(text.file().peek(), 's');
  EXPECT_EQ(fieldRead(text.file()), "second");
  EXPECT_EQ(fieldRead(text.file()), "third");
  EXPECT_EQ(text.file().peek(), 'f');
  EXPECT_EQ(fieldRead(text.file()), "fourth");
  EXPECT_EQ(fieldRead(text.file()), "fifth");
  EXPECT_EQ(test_support::codeRaised([&] { fieldRead(text.file()); }), 62);
}

TEST(FieldReadTest, ClosedFileRaises52) {
  TextFile text("a\r\n");
  text.file().close();
  EXPECT_EQ(test_support::codeRaised([&] { fieldRead(text.file()); }), 52);
}

}  // namespace
}  // namespace zebscan
