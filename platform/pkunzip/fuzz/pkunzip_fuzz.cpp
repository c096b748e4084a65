// libFuzzer target: reads arbitrary bytes as a ZIP archive, first with the
// layout reader and the structure check alone, then through the whole
// "pkunzip -t" command, and checks what each may give.
//
// The test command opens the archive by path,
// so each input is written to one file in a private directory made for
// this process; nothing else is written. The output goes to a memory
// stream.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/command_line.h"
#include "platform/pkunzip/fuzz/archiver_run.h"
#include "platform/pkunzip/report.h"
#include "platform/pkunzip/structure_check.h"
#include "platform/pkunzip/zip_layout.h"
#include "test_support/fuzz_support.h"

namespace {

using pkunzip::Code;
using pkunzip::Problem;
using pkunzip::Severity;

constexpr const char* kDosName = "C:\\FUZZ.ZIP";

using fuzz_support::check;

// One scratch archive for the whole run.
const fuzz_support::ScratchFile& scratch() {
  static const fuzz_support::ScratchFile file("zebscan-pkunzip-fuzz", "fuzz.zip");
  return file;
}

void writeInput(const std::uint8_t* data, std::size_t size) { scratch().write(data, size); }

// Every problem has a known code, a line within the length limit, and
// names an entry that exists (or the archive as a whole).
void checkProblems(const std::vector<Problem>& problems, std::size_t entries) {
  for (const Problem& p : problems) {
    const int code = static_cast<int>(p.code);
    check(code >= 1 && code <= 26, "problem code in range");
    check(p.severity == Severity::kError || code <= 10, "warnings are W01 to W10");
    check(p.entry >= -1 && p.entry < static_cast<int64_t>(entries), "problem names a real entry");
    const std::string line = pkunzip::problemLine(p);
    check(line.size() <= pkunzip::kMaxLineBytes, "problem line within the limit");
    check(line.find_first_of("\r\n") == std::string::npos, "problem line is one line");
  }
}

bool hasError(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.severity == Severity::kError; });
}

bool hasCode(const std::vector<Problem>& problems, Code code, Severity severity) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const Problem& p) { return p.code == code && p.severity == severity; });
}

// The layout reader and the structure check on their own. Returns their
// problems, which the test command must report as well.
std::vector<Problem> checkHeaders(std::size_t size) {
  std::vector<Problem> problems;
  const int fd = ::open(scratch().path().c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "input file reopened");
  const pkunzip::ArchiveFile file(fd, size);
  const auto layout = pkunzip::readLayout(file, kDosName, problems);
  if (layout) {
    const pkunzip::EndRecord& end = layout->end;
    check(layout->fileSize == size, "layout has the file's size");
    check(end.position + 22 <= end.archiveEnd && end.archiveEnd <= size,
          "end record inside the file");
    check(!end.zip64 || end.zip64Position + 56 <= end.position, "zip64 record before the end");
    check(end.directoryOffset <= layout->directoryLimit() &&
              end.directorySize <= layout->directoryLimit() - end.directoryOffset,
          "directory before the end records");
    check(layout->entries.size() <= end.entries, "no more entries than the end record counts");
    check(layout->entries.size() * 46 <= end.directorySize, "entries come from the directory");

    const std::size_t before = problems.size();
    const pkunzip::StructureReport report =
        pkunzip::checkStructure(file, *layout, kDosName, problems);
    check(report.spans.size() == layout->entries.size(), "one span per entry");
    bool overlap = false;
    for (std::size_t i = 0; i < report.spans.size(); ++i) {
      const pkunzip::EntrySpan& span = report.spans[i];
      overlap = overlap || span.overlaps;
      if (!span.localHeaderSound) continue;
      check(span.dataStart >= layout->entries[i].localOffset + 30, "data after its header");
      check(span.dataStart <= span.dataEnd && span.dataEnd <= span.end, "span parts in order");
      check(span.end <= end.directoryOffset, "entry before the directory");
      check(span.dataEnd - span.dataStart == layout->entries[i].compressedSize,
            "span holds the compressed size");
    }
    check(overlap == report.anyOverlap, "overlap flag matches the spans");
    const std::vector<Problem> added(problems.begin() + static_cast<std::ptrdiff_t>(before),
                                     problems.end());
    check(report.anyOverlap == hasCode(added, Code::kOverlap, Severity::kError),
          "E12 exactly when entries overlap");
  }
  ::close(fd);
  checkProblems(problems, layout ? layout->entries.size() : 0);
  return problems;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    check(end != std::string_view::npos, "every line ends in CR LF");
    out.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return out;
}

// The whole test command, as the system runs it, on the same file.
void checkTestCommand(const std::vector<Problem>& headerProblems) {
  std::string output;
  const int status = fuzz_support::runArchiverOn({"-t", kDosName}, scratch().path(), output);

  check(status >= 0 && status <= 2, "exit status 0, 1 or 2");
  check(output.size() < 32 * 1024, "output below 32 KB");
  const std::vector<std::string_view> all = lines(output);
  check(all.size() >= 2, "heading and closing line");
  check(all.front() == std::string("PKUNZIP (ZEBScan)  Testing ") + kDosName, "heading");
  const std::string_view closing = all.back();
  const bool sound = closing.rfind("No problems found: ", 0) == 0;
  check(sound || closing.rfind("Problems found: ", 0) == 0, "closing line");
  check(sound == (status == 0), "sound exactly when the status is 0");
  check(all.size() - 2 <= pkunzip::kMaxProblemLines + 1, "at most 100 problem lines and E26");
  for (std::size_t i = 1; i + 1 < all.size(); ++i) {
    check(all[i].rfind("PKUNZIP: (", 0) == 0, "problem line starts with its marker");
    check(all[i].size() <= pkunzip::kMaxLineBytes, "problem line within the limit");
  }
  // A marker anywhere else would make the system count the archive damaged.
  check(all.front().find("PKUNZIP: (") == std::string_view::npos &&
            closing.find("PKUNZIP: (") == std::string_view::npos,
        "no marker outside a problem line");
  check(sound == (all.size() == 2), "a sound archive has no problem lines");
  // The command finds at least what the header checks found.
  check(!hasError(headerProblems) || status == 2, "header errors make the status 2");
  check(headerProblems.empty() || status != 0, "header problems are never sound");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One thread keeps each run deterministic; inputs are far too small for
  // the test to start more anyway.
  setenv("ZEBSCAN_PKUNZIP_THREADS", "1", 1);
  scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  writeInput(data, size);
  const std::vector<Problem> headerProblems = checkHeaders(size);
  checkTestCommand(headerProblems);
  return 0;
}
