// The command line of pkunzip and the dispatch to its three commands.
//
//   pkunzip -t ARCHIVE               test
//   pkunzip -v[ndsr] ARCHIVE         listing (list_archive.h for the letters)
//   pkunzip -d -o -jhsr ARCHIVE      extraction into the current directory
//
// Options come first, each "-" and letters: t, v (with order letters), d
// (keep directories; the only way this program extracts), o (replace
// without asking; the only way it replaces), j with any of h, s, r (do not
// restore hidden, system, read-only; it never restores them). Everything
// after the options, joined with single blanks, is the archive's DOS path,
// taken literally: no wildcard is expanded. The command interpreter has
// already removed any quoting.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/archive_source.h"
#include "platform/pkunzip/list_archive.h"

namespace pkunzip {

enum class Command { kNone, kTest, kList, kExtract };

struct CommandLine {
  Command command = Command::kNone;
  ListingOrder order;
  std::string archive;
  std::string mistake;  // what was not understood; empty when all was
};

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// Turns the archive's DOS path into an ArchiveArgument (host path, or the
// E01/E02 problem when the path cannot be resolved).
using ArchiveResolver = std::function<ArchiveArgument(const std::string& dosPath)>;

// Runs the command; output to `out`. Returns the exit status: 0 sound,
// 1 warnings, 2 errors, 3 a command line not understood.
int runPkunzip(const std::vector<std::string_view>& arguments, const ArchiveResolver& resolve,
               std::FILE* out);

}  // namespace pkunzip
