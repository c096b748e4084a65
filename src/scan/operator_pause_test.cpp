#include "src/scan/operator_pause.h"

#include <gtest/gtest.h>

#include "src/run/screen.h"
#include "test_support/stage_run.h"

namespace zebscan {
namespace {

TEST(PauseEntryTest, EmptyBlankOrOneNumberIsAccepted) {
  const struct {
    const char* entry;
    PauseEntry judged;
  } cases[] = {
      {"", PauseEntry::kAccepted},       {"   ", PauseEntry::kAccepted},
      {"\t", PauseEntry::kAccepted},     {"0", PauseEntry::kAccepted},
      {" 42 ", PauseEntry::kAccepted},   {"-3.5", PauseEntry::kAccepted},
      {"+.5", PauseEntry::kAccepted},    {"7.", PauseEntry::kAccepted},
      {"1E10", PauseEntry::kAccepted},   {"1d-3", PauseEntry::kAccepted},
      {"3.4E38", PauseEntry::kAccepted}, {"&HFF", PauseEntry::kAccepted},
      {"&o17", PauseEntry::kAccepted},   {"&17", PauseEntry::kAccepted},
      {"y", PauseEntry::kRejected},      {"abc", PauseEntry::kRejected},
      {"1,2", PauseEntry::kRejected},    {",", PauseEntry::kRejected},
      {"12x", PauseEntry::kRejected},    {"1 2", PauseEntry::kRejected},
      {".", PauseEntry::kRejected},      {"-", PauseEntry::kRejected},
      {"1E", PauseEntry::kRejected},     {"&H", PauseEntry::kRejected},
      {"&HG", PauseEntry::kRejected},    {"&8", PauseEntry::kRejected},
      {"3.5E38", PauseEntry::kOverflow}, {"-1E39", PauseEntry::kOverflow},
      {"1D400", PauseEntry::kOverflow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judgePauseEntry(c.entry), c.judged) << '"' << c.entry << '"';
  }
}

TEST(PauseEntryTest, AHexadecimalOrOctalNumberBeyondSinglePrecisionOverflows) {
  const std::string zeros32(32, '0');
  const struct {
    std::string entry;
    PauseEntry judged;
  } cases[] = {
      {"&H" + std::string(40, 'F'), PauseEntry::kOverflow},
      {"&h" + std::string(40, 'f'), PauseEntry::kOverflow},
      {"&HFFFFFF" + std::string(26, '0'), PauseEntry::kAccepted},  // the largest single
      {"&H1" + zeros32, PauseEntry::kOverflow},                    // 2^128
      {"&H" + std::string(100, '0') + "1", PauseEntry::kAccepted},
      {"&HFFFFFFFFFFFFFFFF", PauseEntry::kAccepted},
      {"&O4" + std::string(42, '0'), PauseEntry::kOverflow},  // 2^128
      {"&O1" + std::string(42, '0'), PauseEntry::kAccepted},  // 2^126
      {"&4" + std::string(42, '0'), PauseEntry::kOverflow},
      {"&O" + std::string(50, '7'), PauseEntry::kOverflow},
      {" &H" + std::string(40, 'F') + " ", PauseEntry::kOverflow},
      {"&H" + std::string(40, 'F') + "G", PauseEntry::kRejected},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judgePauseEntry(c.entry), c.judged) << '"' << c.entry << '"';
  }
}

TEST(OperatorPauseTest, RejectedEntriesAreAskedForAgain) {
  test_support::TestConsole console("no\n1E39\n\n");
  moveTo(13, 1);
  waitForOperator();
  EXPECT_EQ(console.row(13), "? no");
  EXPECT_EQ(console.row(14), "Redo from start");
  EXPECT_EQ(console.row(15), "? 1E39");
  EXPECT_EQ(console.row(16), "Overflow");
  EXPECT_EQ(console.row(17), "Redo from start");
  EXPECT_EQ(console.row(18), "?");
  EXPECT_EQ(console.console().row(), 19);
  EXPECT_EQ(console.console().column(), 1);
}

TEST(OperatorPauseTest, TheEndOfTheInputIsAnEmptyEntry) {
  test_support::TestConsole console("letters");  // no line end, then nothing more
  moveTo(13, 1);
  waitForOperator();
  EXPECT_EQ(console.row(13), "? letters");
  EXPECT_EQ(console.row(14), "Redo from start");
  EXPECT_EQ(console.row(15), "?");
}

}  // namespace
}  // namespace zebscan
