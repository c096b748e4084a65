#include "platform/pkunzip/command_line.h"

#include "platform/pkunzip/extract_archive.h"
#include "platform/pkunzip/test_archive.h"

namespace pkunzip {

namespace {

// One option argument, "-" and its letters.
bool takeOption(std::string_view option, CommandLine& line) {
  const std::string_view letters = option.substr(1);
  if (letters.empty()) return false;
  switch (letters[0] | 0x20) {
    case 't':
      line.command = Command::kTest;
      return letters.size() == 1;
    case 'v':
      line.command = Command::kList;
      return parseListingOrder(letters.substr(1), line.order);
    case 'd':
    case 'o':
      if (line.command == Command::kNone) line.command = Command::kExtract;
      return letters.size() == 1;
    case 'j':
      for (char c : letters.substr(1)) {
        if ((c | 0x20) != 'h' && (c | 0x20) != 's' && (c | 0x20) != 'r') return false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  size_t i = 0;
  for (; i < arguments.size() && arguments[i].size() > 1 && arguments[i][0] == '-'; ++i) {
    if (!takeOption(arguments[i], line) && line.mistake.empty()) {
      line.mistake = "option not understood: " + std::string(arguments[i]);
    }
  }
  for (; i < arguments.size(); ++i) {
    if (!line.archive.empty()) line.archive += ' ';
    line.archive += arguments[i];
  }
  if (line.mistake.empty() && line.archive.empty()) line.mistake = "no archive named";
  if (line.mistake.empty() && line.command == Command::kNone) {
    // No command option: extraction, as with a bare archive name.
    line.command = Command::kExtract;
  }
  return line;
}

int runPkunzip(const std::vector<std::string_view>& arguments, const ArchiveResolver& resolve,
               std::FILE* stream) {
  Output out(stream);
  const CommandLine line = parseCommandLine(arguments);
  if (!line.mistake.empty()) {
    out.line("PKUNZIP (ZEBScan)  " + line.mistake);
    out.line("Usage: pkunzip -t ARCHIVE | -v[ndsr] ARCHIVE | -d -o -jhsr ARCHIVE");
    // The test output must carry a marker even for this, or an archive
    // would pass as sound when the command line went wrong.
    out.line(problemLine(error(Code::kUsage, -1, line.archive.empty() ? "command" : line.archive,
                               "command line not understood")));
    return 3;
  }
  const ArchiveArgument archive = resolve(line.archive);
  const ExtractionLimits limits = ExtractionLimits::fromEnvironment();
  switch (line.command) {
    case Command::kTest:
      return testArchive(archive, limits, workerThreads(), out);
    case Command::kList:
      return listArchive(archive, line.order, out);
    case Command::kExtract:
      return extractArchive(archive, limits, workerThreads(), out);
    case Command::kNone:
      break;
  }
  return 3;
}

}  // namespace pkunzip
