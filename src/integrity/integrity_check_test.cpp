#include "src/integrity/integrity_check.h"

#include <gtest/gtest.h>

namespace zebscan {
namespace {

TEST(ArchiverMarkerTest, OnlyTheFiftyTwoMarkersInTheirExactFormCount) {
  struct Case {
    const char* output;
    bool damaged;
  } cases[] = {
      {"", false},
      {"PKUNZIP: (W01) Warning! file has bad CRC", true},
      {"Testing: a.txt\r\nPKUNZIP: (E26) overlapping entries\r\n", true},
      {"text before PKUNZIP: (E13)after", true},
      {"PKUNZIP: (W1) single digit", false},
      {"PKUNZIP: (E27) above the table", false},
      {"PKUNZIP: (E00) below the table", false},
      {"pkunzip: (e01) lower case", false},
      {"PKUNZIP: (X01) other letter", false},
      {"PKUNZIP:  (E01) two blanks", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsArchiverMarker(c.output), c.damaged) << c.output;
}

}  // namespace
}  // namespace zebscan
