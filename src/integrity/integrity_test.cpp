#include "integrity/integrity_test.h"

#include <string>

#include "run/screen.h"
#include "tools/child_command.h"

namespace zebscan {
namespace {

// The longest test output the system can hold.
constexpr std::uint64_t kMaxTestOutput = 32767;

std::string codeText(int code) { return (code < 10 ? "0" : "") + std::to_string(code); }

}  // namespace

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

Verdict testArchive(Run& run) {
  const RunState& s = run.state;
  std::unique_ptr<dos::File> output;
  std::uint64_t length = 0;
  std::string testOutput;
  run.step([&] { printLine({"ZEBScan is checking ", s.archiveName, " for ZIP errors.."}); });
  run.step([&] {
    runChildCommand("pkunzip -t " + quoted(s.targetDir) + "\\" + quoted(s.archiveName) +
                    " > crcchk.lst");
  });
  run.step([&] { output = dos::File::open("crcchk.lst", dos::OpenMode::kBinary); });
  run.step([&] { length = openedFile(output).length(); });
  run.step([&] {
    if (length > kMaxTestOutput) throw RunError(dos::kOverflow);
    testOutput = openedFile(output).readAt(0, static_cast<std::size_t>(length));
    closeFile(output);
  });
  return holdsArchiverMarker(testOutput) ? Verdict::kDamaged : Verdict::kIntact;
}

}  // namespace zebscan
