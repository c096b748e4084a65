#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

TEST(DosNameTest, NamesThatCannotTravelGetAnAliasOthersKeepTheirNames) {
  const std::string fortyOne(41, 'x');
  struct Case {
    std::string host;
    std::string dos;  // what DOS sees
  } cases[] = {
      // Ordinary names, also with characters that quoting carries.
      {"A.ZIP", "A.ZIP"},
      {"my file.zip", "my file.zip"},
      {"a;b=c+d&e.zip", "a;b=c+d&e.zip"},
      {".hidden.zip", ".hidden.zip"},  // a leading "." is an ordinary name
      {"null.zip", "null.zip"},
      {"nula", "nula"},
      {std::string(40, 'y'), std::string(40, 'y')},
      // Names that need one: the hash is of the whole host name.
      {"a,b.zip", "ab~AC239A5A70ADD19E.zip"},
      {"\"quoted.zip", "quoted~DB5D745AC117F797.zip"},
      {" lead.zip", "lead~AD0DAF4885E1F0F7.zip"},
      {"trail.zip ", "trail~18FE61E0A9F32996.zip"},  // blanks at the extension's ends go
      {"\tTAB.ZIP", "TAB~02C59320FDC3BE8D.ZIP"},
      {"back\\slash.zip", "backsl~EF8A870A26DD98B0.zip"},
      {"cr\r.zip", "cr~8A9CBFCBB4ECFF96.zip"},
      {"evil.zip\r", "evil~02B530C74FC695DB.zip"},
      {"ctrlz\x1a.zip", "ctrlz~C91D2069D3021AC5.zip"},
      {"NUL.ZIP", "NUL~4248D4B8E49AF4E4.ZIP"},
      {"nul", "nul~99E6242759016035"},
      {"Nul.tar.gz", "Nultar~FB782F9C0798E123.gz"},
      {fortyOne + ".zip", "xxxxxx~836C43019AA362D5.zip"},
      {"ab,c.Z,IP", "abc~5DF3262C1743522F"},  // an extension that is not safe is left out
      {",,,", "~67837668D6D31B06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosNameOf(c.host), c.dos) << c.host;
    EXPECT_EQ(needsAlias(c.host), c.dos != c.host) << c.host;
    if (c.dos != c.host) {
      EXPECT_TRUE(hasAliasShape(c.dos)) << c.dos;
    }
  }
}

TEST(DosNameTest, AliasesNeedNoQuotingAndStayShort) {
  for (std::string host : {std::string(200, ','), std::string("\"\"\"") + std::string(60, ' '),
                           std::string("x.") + std::string(30, 'e')}) {
    const std::string alias = aliasOf(host);
    EXPECT_LE(alias.size(), 34u) << alias;
    EXPECT_EQ(alias.find_first_of(" ,\";=<>*?&|/+\\"), std::string::npos) << alias;
    EXPECT_FALSE(needsAlias(alias)) << alias;
  }
}

TEST(DosNameTest, AliasShapeIsExact) {
  struct Case {
    const char* name;
    bool shape;
  } cases[] = {
      {"ab~AC239A5A70ADD19E.zip", true},
      {"ab~ac239a5a70add19e.ZIP", true},
      {"~67837668D6D31B06", true},
      {"abcdefg~AC239A5A70ADD19E", false},  // prefix too long
      {"ab~AC239A5A70ADD19.zip", false},    // fifteen digits
      {"ab~AC239A5A70ADD19EX.zip", false},  // something after the digits
      {"ab~AC239A5A70ADD19E.", false},      // empty extension
      {"a b~AC239A5A70ADD19E.zip", false},  // a blank in the prefix
      {"PROGRA~1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasAliasShape(c.name), c.shape) << c.name;
}

}  // namespace
}  // namespace dos
