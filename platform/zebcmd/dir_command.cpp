// dir: bare names (/b), full paths of everything below (/b /s), and the
// per-directory listing with totals (/s), filtered by /a attributes.
#include <sys/statvfs.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/dos/dos_error.h"
#include "platform/dos/path_resolver.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/directory_walk.h"
#include "platform/zebcmd/host_paths.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/path_pattern.h"

namespace zebcmd {

namespace {

enum class Want { kAny, kSet, kClear };

struct DirOptions {
  bool bare = false;
  bool subdirectories = false;
  Want directory = Want::kAny;
  Want hidden = Want::kAny;
  Want readOnly = Want::kAny;
  Want system = Want::kAny;
};

// "/a", "/a:d", "/a:-d", "/ad", "/a-d", letters d, h, r, s, each with an
// optional "-"; the last /a of the line wins.
void readAttributes(const Token& token, std::string_view letters, DirOptions& options) {
  options.directory = options.hidden = options.readOnly = options.system = Want::kAny;
  if (!letters.empty() && letters.front() == ':') letters.remove_prefix(1);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const bool clear = letters[i] == '-';
    if (clear && ++i == letters.size()) rejectSwitch(token);
    const Want want = clear ? Want::kClear : Want::kSet;
    switch (letters[i]) {
      case 'd':
        options.directory = want;
        break;
      case 'h':
        options.hidden = want;
        break;
      case 'r':
        options.readOnly = want;
        break;
      case 's':
        options.system = want;
        break;
      default:
        rejectSwitch(token);
    }
  }
}

DirOptions readOptions(const Operands& operands) {
  DirOptions options;
  for (const Token& token : operands) {
    if (token.kind != TokenKind::kSwitch) continue;
    const std::string name = switchName(token);
    if (name == "b") {
      options.bare = true;
    } else if (name == "s") {
      options.subdirectories = true;
    } else if (name.starts_with('a')) {
      readAttributes(token, std::string_view(name).substr(1), options);
    } else {
      rejectSwitch(token);
    }
  }
  return options;
}

bool wanted(Want want, bool value) { return want == Want::kAny || (want == Want::kSet) == value; }

// The host has no hidden or system attribute. A symbolic link, FIFO,
// socket or device entry is listed as a file (so that the run sees its
// name), never as a directory, and never opened.
bool accepts(const DirOptions& options, const dos::DirEntry& entry) {
  return wanted(options.directory, isRealDirectory(entry)) && wanted(options.hidden, false) &&
         wanted(options.readOnly, entry.readOnly) && wanted(options.system, false);
}

struct Start {
  std::string hostPath;
  std::string dosPath;
  Word pattern;
};

// The directory to list and the pattern for its entries. An argument
// without wildcards that names a directory lists everything in it.
std::optional<Start> findStart(const std::vector<Word>& arguments) {
  const Word argument = arguments.empty() ? Word{} : arguments.front();
  const PathPattern split = splitPathPattern(argument);
  try {
    if (!argument.text.empty() && !split.name.text.empty() && !argument.hasWildcards()) {
      const dos::HostPath whole = dos::resolvePath(argument.text);
      if (whole.exists && isHostDirectory(whole.path)) {
        return Start{whole.path, fullDosPath(whole.path, argument.text), Word{}};
      }
    }
    const std::string directory = directoryForResolve(split);
    const dos::HostPath host = dos::resolvePath(directory);
    if (!host.exists || !isHostDirectory(host.path)) return std::nullopt;
    return Start{host.path, fullDosPath(host.path, directory), split.name};
  } catch (const dos::DosError&) {
    return std::nullopt;
  }
}

std::string entryLine(const dos::DirEntry& entry) {
  std::string line = entry.dosName;
  if (line.size() < 12) line.resize(12, ' ');
  line += ' ';
  if (isRealDirectory(entry)) {
    line += "<DIR>         ";
  } else {
    line += padLeft(withThousands(entry.size), 14);
  }
  std::tm local{};
  const std::time_t modified = entry.modified;
  localtime_r(&modified, &local);
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, " %02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, hour12, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return line + stamp;
}

std::string freeSpaceLine(const std::string& hostPath) {
  struct statvfs info {};
  std::uint64_t bytes = 0;
  if (::statvfs(hostPath.c_str(), &info) == 0) {
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }
  return padLeft(withThousands(bytes), 32) + " bytes free";
}

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;

  void add(const dos::DirEntry& entry) {
    if (isRealDirectory(entry)) return;  // directories are listed, not counted
    ++files;
    bytes += entry.size;
  }
};

void listDirectory(const DirectoryMatches& found, Totals& all) {
  say("");
  say(" Directory of " + found.dosPath);
  say("");
  Totals here;
  for (const dos::DirEntry& entry : found.matches) {
    say(entryLine(entry));
    here.add(entry);
  }
  say(totalsLine(here.files, here.bytes));
  all.files += here.files;
  all.bytes += here.bytes;
}

}  // namespace

int runDir(const Operands& operands) {
  const DirOptions options = readOptions(operands);
  const std::vector<Word> arguments = argumentsOf(operands);
  requireArgumentCount(arguments, 0, 1);

  const std::optional<Start> start = findStart(arguments);
  // A bare listing is read back name by name, and the system runs one over
  // an empty work directory for every archive: it says nothing at all when
  // nothing matches (the exit status tells), so that neither its output nor
  // the operator's mail fills with "File not found".
  const auto notFound = [&] {
    if (!options.bare) say("File not found");
    return kExitFailed;
  };
  if (!start) return notFound();

  WalkRule rule;
  rule.pattern = start->pattern;
  rule.accept = [&options](const dos::DirEntry& entry) { return accepts(options, entry); };
  rule.recurse = options.subdirectories;
  // A bare listing needs only each entry's kind, unless /a asks about read-only.
  if (options.bare && options.readOnly == Want::kAny) rule.detail = dos::ListDetail::kKind;

  Totals all;
  const auto visit = [&](const DirectoryMatches& found) {
    if (!options.bare) return listDirectory(found, all);
    for (const dos::DirEntry& entry : found.matches) {
      say(options.subdirectories ? joinDosPath(found.dosPath, entry.dosName) : entry.dosName);
    }
  };
  if (walkMatches(start->hostPath, start->dosPath, rule, visit) == 0) return notFound();

  if (!options.bare) {
    if (options.subdirectories) {
      say("");
      say("Total files listed:");
      say(totalsLine(all.files, all.bytes));
    }
    say(freeSpaceLine(start->hostPath));
  }
  return kExitOk;
}

}  // namespace zebcmd
