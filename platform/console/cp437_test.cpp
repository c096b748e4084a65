// Code page 437 as UTF-8 and the final screen dump.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"

namespace console {
namespace {

TEST(Cp437, KeyBytes) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {219, "\xe2\x96\x88"},  // full block, the banner's border
      {254, "\xe2\x96\xa0"},  // black square
      {0, " "},
      {1, "\xe2\x98\xba"},    // white smiling face
      {27, "\xe2\x86\x90"},   // ESC shows as an arrow, never as a control
      {127, "\xe2\x8c\x82"},  // house
      {'A', "A"},
      {176, "\xe2\x96\x91"},  // light shade
      {196, "\xe2\x94\x80"},  // box drawings light horizontal
      {201, "\xe2\x95\x94"},  // box drawings double down and right
      {130, "\xc3\xa9"},      // e acute
      {255, "\xc2\xa0"},      // no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToUtf8(c.byte), c.utf8) << "byte " << int(c.byte);
}

// The printable half of the table against the C library's own converter.
TEST(Cp437, AgreesWithIconvOnPrintableBytes) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter installed";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7f) continue;  // iconv keeps DEL a control; the screen shows a glyph
    char in = static_cast<char>(b);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << b;
    EXPECT_EQ(cp437ToUtf8(static_cast<unsigned char>(b)), std::string(out, sizeof out - outLeft))
        << "byte " << b;
  }
  iconv_close(cd);
}

std::string readAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(Dump, TwentyFourLinesTrailingBlanksDroppedWrittenOnce) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Console screen(out, nullptr, Drawing::kFinalDump);
    screen.printItem("abc   ");
    screen.moveTo(2, 58);
    screen.printItem("\xdb");
    screen.moveTo(3, 5);
    screen.printItem(std::string("x\0\0", 3));
    screen.moveTo(24, 1);
    screen.printItem("end");
    screen.bell();  // nothing live: no BEL in the output
    screen.flush();
    EXPECT_EQ(readAll(out), "") << "nothing before finish";
    screen.finish();
    screen.finish();
  }
  std::string want = "abc\n" + std::string(57, ' ') + "\xe2\x96\x88\n    x\n";
  want += std::string(20, '\n') + "end\n";
  EXPECT_EQ(readAll(out), want);
  std::fclose(out);
}

}  // namespace
}  // namespace console
