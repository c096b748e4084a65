#include "platform/pkunzip/command_line.h"

#include <gtest/gtest.h>

#include "platform/pkunzip/tests/pkunzip_test_support.h"

namespace pkunzip {
namespace {

TEST(CommandLine, ParsesTheSystemsCommandLinesAndRejectsOthers) {
  struct Case {
    std::vector<std::string_view> args;
    Command command;
    const char* archive;
    bool understood;
  } cases[] = {
      {{"-t", "C:\\UPLOADS\\FOO.ZIP"}, Command::kTest, "C:\\UPLOADS\\FOO.ZIP", true},
      {{"-vr", "\\UP\\my file.zip"}, Command::kList, "\\UP\\my file.zip", true},
      {{"-vr", "\\UP\\my", "file.zip"}, Command::kList, "\\UP\\my file.zip", true},
      {{"-d", "-o", "-jhsr", "X:\\A.ZIP"}, Command::kExtract, "X:\\A.ZIP", true},
      {{"-T", "a.zip"}, Command::kTest, "a.zip", true},
      {{"-t", "*.zip"}, Command::kTest, "*.zip", true},
      {{"a.zip"}, Command::kExtract, "a.zip", true},
      {{"-t"}, Command::kTest, "", false},
      {{"-x", "a.zip"}, Command::kNone, "a.zip", false},
      {{"-vq", "a.zip"}, Command::kList, "a.zip", false},
      {{"-jx", "a.zip"}, Command::kNone, "a.zip", false},
      {{"-tt", "a.zip"}, Command::kTest, "a.zip", false},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseCommandLine(c.args);
    const std::string input = c.args.empty() ? "" : std::string(c.args[0]);
    EXPECT_EQ(line.mistake.empty(), c.understood) << input << " " << line.mistake;
    if (c.understood) {
      EXPECT_EQ(line.command, c.command) << input;
    }
    EXPECT_EQ(line.archive, c.archive) << input;
  }
}

// Whatever goes wrong, the test output must hold a marker, or the system
// would take the archive for sound.
TEST(CommandLine, EveryFailureOfTheTestCarriesAMarker) {
  const std::vector<std::vector<std::string_view>> lines = {
      {"-t", "missing.zip"}, {"-q", "x.zip"}, {"-t"}};
  for (const auto& args : lines) {
    const std::string text = testing::capture([&](std::FILE* stream) {
      runPkunzip(
          args,
          [](const std::string& dos) {
            ArchiveArgument a;
            a.dosName = dos;
            a.hostPath = "/nonexistent/" + dos;
            return a;
          },
          stream);
    });
    EXPECT_NE(text.find("PKUNZIP: (E"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace pkunzip
