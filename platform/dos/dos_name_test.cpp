#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
      // A trailing dot counts like a trailing blank: the alias ends in the
      // extension a Windows client saves the name with ("T.zip").
      {"T.zip", "T.zip"},
      {"T.zip.", "T~F18131F6F78C40C3.zip"},
      {"D.zip..", "D~A32B1EDE0E7235ED.zip"},
      {"x.zip. ", "x~6D5A0A8A14F675B9.zip"},
      {"evil.zip.\r", "evil~64A6C5A733924227.zip"},
      {"...", "~AB5DF625BC76DBD4"},
      {"a.b.c", "a.b.c"},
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

// Two names made to share one alias (SHA-256 digits found to agree).
const std::string kCraftedA = "ZEBCOL,0FBA49DA9F442CC5.zip";
const std::string kCraftedB = "ZEBCOL,3A4FEE14CFC99BAC.zip";

TEST(DosNameTest, NoNameOfAliasFormStandsForTwoEntriesOfADirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> hosts;
    std::vector<std::string> dos;  // what DOS sees of each
  } cases[] = {
      {"a name of alias form alone keeps its name",
       {"ab~AC239A5A70ADD19E.zip", "c,d.zip"},
       {"ab~AC239A5A70ADD19E.zip", "cd~064C0F1FD6D15159.zip"}},
      {"a copy of another's alias gets its own; the original keeps its alias",
       {"a,b.zip", "ab~AC239A5A70ADD19E.zip", "c,d.zip"},
       {"ab~AC239A5A70ADD19E.zip", "abAC23~D88C3D28F29739D7.zip", "cd~064C0F1FD6D15159.zip"}},
      {"letter case does not hide a copy",
       {"a,b.zip", "AB~ac239a5a70add19e.ZIP"},
       {"ab~AC239A5A70ADD19E.zip", "ABac23~D7D33EF82611359C.ZIP"}},
      {"two names of alias form that differ in case alone",
       {"ab~AC239A5A70ADD19E.zip", "AB~ac239a5a70add19e.ZIP"},
       {"abAC23~D88C3D28F29739D7.zip", "ABac23~D7D33EF82611359C.ZIP"}},
      {"a copy of a copy's alias",
       {"a,b.zip", "ab~AC239A5A70ADD19E.zip", "abAC23~D88C3D28F29739D7.zip"},
       {"ab~AC239A5A70ADD19E.zip", "abAC23~D88C3D28F29739D7.zip", "abAC23~5BD6BDDC2E9C2641.zip"}},
      {"names whose aliases agree each get a further one",
       {kCraftedA, kCraftedB},
       {"ZEBCOL~0D1EBB06F59289F4.zip", "ZEBCOL~DD6B1582FD3A01A9.zip"}},
      {"and a copy of their alias as well",
       {kCraftedA, "ZEBCOL~251D9DE200993DF4.zip", kCraftedB},
       {"ZEBCOL~0D1EBB06F59289F4.zip", "ZEBCOL~2DF198FCFA5E55E3.zip",
        "ZEBCOL~DD6B1582FD3A01A9.zip"}},
      {"other names equal but for letter case are told apart by the exact name",
       {"A.ZIP", "a.zip"},
       {"A.ZIP", "a.zip"}},
  };
  for (const Case& c : cases) {
    // The outcome is that of the set of names, in whatever order they come.
    std::vector<std::size_t> order(c.hosts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      std::vector<std::string> hosts;
      for (std::size_t i : order) hosts.push_back(c.hosts[i]);
      const std::vector<ShownName> shown = dosNamesInDirectory(hosts);
      ASSERT_EQ(shown.size(), hosts.size());
      for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(shown[k].dosName, c.dos[order[k]]) << c.what << ": " << hosts[k];
        EXPECT_FALSE(shown[k].ambiguous) << c.what << ": " << hosts[k];
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(DosNameTest, NamesStillAlikeAfterTheFurtherAliasesAreMarked) {
  const std::vector<ShownName> shown = dosNamesInDirectory({kCraftedA, kCraftedB, "c,d.zip"}, 0);
  EXPECT_EQ(shown[0].dosName, "ZEBCOL~251D9DE200993DF4.zip");
  EXPECT_EQ(shown[1].dosName, "ZEBCOL~251D9DE200993DF4.zip");
  EXPECT_TRUE(shown[0].ambiguous);
  EXPECT_TRUE(shown[1].ambiguous);
  EXPECT_FALSE(shown[2].ambiguous);
}

TEST(DosNameTest, HostPathsAreShownOnOneLine) {
  EXPECT_EQ(visibleHostPath("/up/a,b.zip"), "/up/a,b.zip");
  EXPECT_EQ(visibleHostPath("/up/evil.zip\r\n"), "/up/evil.zip\\x0D\\x0A");
  EXPECT_EQ(visibleHostPath("/up/back\\x0D"), "/up/back\\\\x0D");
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
