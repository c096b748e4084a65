#include "src/report/json_text.h"

#include "platform/dos/utf8.h"

#include <gtest/gtest.h>

namespace zebscan {
namespace {

TEST(JsonText, UnicodeNamesAreKeptAndOtherBytesCanBeHadBack) {
  const struct {
    const char* bytes;
    bool valid;
    const char* shown;
  } cases[] = {
      {"GAME.ZIP", true, "GAME.ZIP"},
      {"\xC3\xBCni.zip", true, "\xC3\xBCni.zip"},               // "üni.zip" in UTF-8
      {"\xF0\x9F\x93\xA6.zip", true, "\xF0\x9F\x93\xA6.zip"},   // four bytes
      {"\xFCni.zip", false, "\xEF\xBF\xBDni.zip"},              // Latin-1
      {"\x81.zip", false, "\xEF\xBF\xBD.zip"},                  // code page 437
      {"\xC0\xAF.zip", false, "\xEF\xBF\xBD\xEF\xBF\xBD.zip"},  // overlong "/"
      {"\xED\xA0\x80.zip", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.zip"},  // surrogate
      {"\xC3", false, "\xEF\xBF\xBD"},                                          // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::validUtf8(c.bytes), c.valid) << c.bytes;
    nlohmann::json line;
    putText(line, "name", c.bytes);
    EXPECT_EQ(line["name"], c.shown) << c.bytes;
    // Valid output JSON whatever the bytes, and the hex field gives them back.
    EXPECT_NO_THROW((void)line.dump()) << c.bytes;
    EXPECT_EQ(line.contains("name_hex"), !c.valid) << c.bytes;
    if (!c.valid) {
      std::string back;
      const std::string hex = line["name_hex"];
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        back.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      EXPECT_EQ(back, c.bytes);
    }
  }
}

}  // namespace
}  // namespace zebscan
