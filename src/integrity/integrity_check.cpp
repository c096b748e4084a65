#include "src/integrity/integrity_check.h"

#include <string>

#include "src/run/home_layout.h"
#include "src/run/screen.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

// The longest test output the system can hold.
constexpr std::uint64_t kMaxTestOutput = 32767;

std::string codeText(int code) { return (code < 10 ? "0" : "") + std::to_string(code); }

// The archiver's last line after a test that ran to its end, with or
// without problems.
constexpr std::string_view kClosingSound = "No problems found: ";
constexpr std::string_view kClosingProblems = "Problems found: ";

// The lines of `output` that hold a marker, one per line, for the operator.
std::string markerLines(std::string_view output) {
  std::string lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (holdsArchiverMarker(line)) lines.append(lines.empty() ? "" : "; ").append(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool testRanToItsEnd(std::string_view testOutput) {
  return testOutput.find(kClosingSound) != std::string_view::npos ||
         testOutput.find(kClosingProblems) != std::string_view::npos;
}

bool cutShort(std::string_view testProblems) {
  if (testProblems.empty()) return false;
  std::size_t start = 0;
  while (start < testProblems.size()) {
    std::size_t end = testProblems.find("; ", start);
    if (end == std::string_view::npos) end = testProblems.size();
    const std::string_view line = testProblems.substr(start, end - start);
    if (line.find("PKUNZIP: (E03)") == std::string_view::npos &&
        line.find("PKUNZIP: (E11)") == std::string_view::npos) {
      return false;
    }
    start = end + 2;
  }
  return true;
}

bool holdsArchiverMarker(std::string_view testOutput) {
  bool damaged = false;
  for (int code = 1; code <= 26; ++code) {
    if (testOutput.find("PKUNZIP: (W" + codeText(code) + ")") != std::string_view::npos) {
      damaged = true;
    }
    if (testOutput.find("PKUNZIP: (E" + codeText(code) + ")") != std::string_view::npos) {
      damaged = true;
    }
  }
  return damaged;
}

IntegrityVerdict testArchive(Run& run) {
  const RunState& s = run.state;
  std::unique_ptr<dos::File> output;
  std::uint64_t length = 0;
  std::string testOutput;
  run.step([&] { printLine({"ZEBScan is checking ", s.archiveName, " for ZIP errors.."}); });
  run.step([&] { runChildCommand(testCommand(archiveArgument(s.targetDir, s.archiveName))); });
  run.step([&] { output = dos::File::open(home::kTestOutput, dos::OpenMode::kBinary); });
  run.step([&] { length = openedFile(output).length(); });
  run.step([&] {
    if (length > kMaxTestOutput) throw RunError(dos::kOverflow);
    testOutput = openedFile(output).readAt(0, static_cast<std::size_t>(length));
    closeFile(output);
  });
  // An output without the closing line (no output at all, an archiver that
  // did not run or stopped half way) is no evidence of a sound archive.
  run.evidence.testCompleted = testRanToItsEnd(testOutput);
  run.evidence.testProblems = markerLines(testOutput);
  const bool damaged = holdsArchiverMarker(testOutput) || !run.evidence.testCompleted;
  return damaged ? IntegrityVerdict::kDamaged : IntegrityVerdict::kIntact;
}

}  // namespace zebscan
