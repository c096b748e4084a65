// copy SRC [DST]: copies one file, or every entry but a directory that an
// unquoted wildcard pattern matches, to a file or into a directory
// (keeping the source's DOS name). The comma separates SRC and DST like a
// blank. Without DST the current directory is the destination. Each copy
// is written under a temporary name and put under a free name without ever
// replacing a file (copy_file.h); only regular files are copied.
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_io.h"
#include "platform/dos/partial_copies.h"
#include "platform/dos/path_resolver.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/copy_file.h"
#include "platform/zebcmd/directory_walk.h"
#include "platform/zebcmd/host_paths.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/path_pattern.h"

namespace zebcmd {

namespace {

struct Source {
  std::string hostPath;
  std::string name;  // DOS name, kept by a copy into a directory
};

struct Destination {
  bool null = false;       // NUL: copying reads nothing and writes nothing
  bool directory = false;  // copies go into it under their own names
  std::string hostPath;    // the directory, or the file to write
};

class CopyFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool hasUnquoted(const Word& word, char c) {
  for (std::size_t i = 0; i < word.text.size(); ++i) {
    if (word.text[i] == c && !word.literal[i]) return true;
  }
  return false;
}

// The name a copy of the file `hostPath`, named `written`, keeps: its DOS
// name; but a name of alias form listed before a neighbour came or went
// (so that the file shows another now) is kept as written, so that the
// copy is found under the name its caller knows.
std::string copyName(const std::string& hostPath, const std::string& written) {
  const std::string shown = dos::shownDosName(hostPath);
  if (dos::hasAliasShape(written) && !dos::equalIgnoringCase(written, shown)) return written;
  return shown;
}

std::vector<Source> findSources(const Word& argument) {
  const PathPattern split = splitPathPattern(argument);
  std::vector<Source> sources;
  try {
    if (!argument.hasWildcards()) {
      const dos::HostPath host = dos::resolvePath(argument.text);
      if (host.exists && !S_ISDIR(host.mode)) {
        sources.push_back({host.path, copyName(host.path, dos::lastComponent(argument.text))});
      }
    } else {
      const dos::HostPath directory = dos::resolvePath(directoryForResolve(split));
      if (directory.exists && S_ISDIR(directory.mode)) {
        for (const dos::DirEntry& entry :
             dos::listHostDirectory(directory.path, dos::ListDetail::kKind)) {
          // Links, FIFOs and the like are named and then refused by the copy.
          if (!entry.directory && matchesName(entry.dosName, split.name) &&
              !entry.name.starts_with(dos::kPartialCopyPrefix)) {
            std::string path = directory.path;
            if (!path.ends_with('/')) path += '/';
            sources.push_back({path + entry.name, entry.dosName});
          }
        }
      }
    }
  } catch (const dos::DosError&) {
    sources.clear();
  }
  if (sources.empty()) throw CopyFailed("File not found - " + argument.text);
  return sources;
}

// A destination written as a directory: a trailing backslash, a drive
// alone, "." or "..". Also every destination while the caller sets
// ZEBSCAN_COPY_INTO_DIRECTORY (the system's quarantine move, whose
// command line names the directory without a trailing backslash): a
// missing directory must never become a file of its name.
bool namesDirectory(const std::string& text) {
  const char* intoDirectory = std::getenv("ZEBSCAN_COPY_INTO_DIRECTORY");
  if (intoDirectory != nullptr && *intoDirectory != '\0') return true;
  const std::string last = dos::lastComponent(text);
  return text.ends_with('\\') || (text.size() == 2 && text[1] == ':') || last == "." ||
         last == "..";
}

Destination findDestination(const Word& argument, std::size_t sourceCount) {
  if (argument.hasWildcards()) throw CopyFailed("Invalid destination - " + argument.text);
  if (dos::isNullDevice(dos::lastComponent(argument.text))) return {true, false, {}};
  // Copies are never placed through a link or into anything but a
  // directory; a link or FIFO under the name is passed by for a free name.
  dos::HostPath host;
  try {
    host = dos::resolvePath(argument.text);
  } catch (const dos::DosError&) {
    throw CopyFailed("Path not found - " + argument.text);
  }
  if (host.exists && S_ISDIR(host.mode)) return {false, true, host.path};
  if (namesDirectory(argument.text)) throw CopyFailed("Path not found - " + argument.text);
  if (sourceCount > 1) throw CopyFailed("Cannot copy several files onto one file");
  return {false, false, host.path};
}

bool copyOne(const Source& source, const Destination& destination) {
  if (destination.null) {
    // Nothing is read, but only a regular file counts as copied.
    struct stat info {};
    if (dos::hostLstat(source.hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    say(copyOutcomeMessage(CopyOutcome::kSourceNotFile));
    return false;
  }
  std::string target = destination.hostPath;
  std::string directory = hostParent(target);
  if (destination.directory) {
    directory = target;
    if (!target.ends_with('/')) target += '/';
    target += source.name;
  }
  const CopyOutcome outcome = copyHostFile(source.hostPath, target, directory);
  if (outcome == CopyOutcome::kCopied) return true;
  say(copyOutcomeMessage(outcome));
  return false;
}

}  // namespace

int runCopy(const Operands& operands) {
  for (const Token& token : operands) {
    if (token.kind != TokenKind::kSwitch) continue;
    // Accepted for DOS habit: copies are always binary, never asked about.
    const std::string name = switchName(token);
    if (name != "y" && name != "-y" && name != "v" && name != "b") rejectSwitch(token);
  }
  const std::vector<Word> arguments = argumentsOf(operands);
  requireArgumentCount(arguments, 1, 2);

  std::size_t copied = 0;
  std::size_t wanted = 1;
  try {
    if (hasUnquoted(arguments[0], '+')) {
      throw CopyFailed("Joining files with + is not supported");
    }
    const std::vector<Source> sources = findSources(arguments[0]);
    wanted = sources.size();
    const Word here{".", {false}};
    const Destination destination =
        findDestination(arguments.size() > 1 ? arguments[1] : here, sources.size());
    for (const Source& source : sources) {
      if (arguments[0].hasWildcards()) say(source.name);
      if (copyOne(source, destination)) ++copied;
    }
  } catch (const CopyFailed& failure) {
    say(failure.what());
  }
  say(copiedLine(copied));
  return copied == wanted ? kExitOk : kExitFailed;
}

}  // namespace zebcmd
