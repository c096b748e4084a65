#include "platform/dos/directory_index.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/host_io.h"

namespace dos {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct Shown {
  std::vector<std::string> names;  // more than one: the DOS name stands for none
};

struct Index {
  std::string dir;
  struct stat st {};
  // Whether a later change of the directory is sure to change its stamps:
  // its modification time lay before the clock when it was read. A change
  // in the same clock tick as the read could leave the stamps as they were.
  bool reusable = false;
  bool aliasesRead = false;
  bool earlierNamesRead = false;
  std::unordered_map<std::string, std::string> byUpperName;  // -> the lowest host name
  std::unordered_map<std::string, Shown> byAlias;            // upper-case DOS name -> entries
  std::unordered_map<std::string, std::string> dosNameOf;    // host name -> its DOS name
  // Upper-case name of alias form -> the entries that may show it (while
  // their neighbours are others), for a name listed before a change.
  std::unordered_map<std::string, Shown> byPossibleName;
  std::vector<std::string> names;
};

std::unique_ptr<Index>& kept() {
  static std::unique_ptr<Index> index;
  return index;
}

bool stillValid(const Index& index, const std::string& dir, const struct stat& st) {
  return index.reusable && index.dir == dir && index.st.st_dev == st.st_dev &&
         index.st.st_ino == st.st_ino && sameTime(index.st.st_mtim, st.st_mtim) &&
         sameTime(index.st.st_ctim, st.st_ctim);
}

std::unique_ptr<Index> readIndex(const std::string& dir, const struct stat& st,
                                 const timespec& readAt) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(hostOpendir(dir.c_str()), hostClosedir);
  if (!handle) return nullptr;
  auto index = std::make_unique<Index>();
  index->dir = dir;
  index->st = st;
  index->reusable = earlier(st.st_mtim, readAt) && earlier(st.st_ctim, readAt);
  while (dirent* entry = hostReaddir(handle.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    index->names.emplace_back(name);
    auto [at, added] = index->byUpperName.try_emplace(asciiUpper(name), name);
    if (!added && name < at->second) at->second = std::string(name);
  }
  return index;
}

// DOS names are worked out only for a directory that is asked for one.
void readAliases(Index& index) {
  if (index.aliasesRead) return;
  const std::vector<ShownName> shown = dosNamesInDirectory(index.names);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    index.byAlias[asciiUpper(shown[i].dosName)].names.push_back(index.names[i]);
    index.dosNameOf.emplace(index.names[i], shown[i].dosName);
  }
  index.aliasesRead = true;
}

void readPossibleNames(Index& index) {
  if (index.earlierNamesRead) return;
  for (const std::string& name : index.names) {
    for (const std::string& possible : possibleDosNames(name)) {
      index.byPossibleName[asciiUpper(possible)].names.push_back(name);
    }
  }
  index.earlierNamesRead = true;
}

std::string hostPathIn(const std::string& dir, const std::string& name) {
  return (dir == "/" ? dir : dir + "/") + name;
}

// The host paths of `names`, for the operator: a line end or other control
// character in a name would cut the message.
std::string hostPathsIn(const std::string& dir, const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += visibleHostPath(hostPathIn(dir, name));
  }
  return out;
}

// The kept index of `dir`, read again when the directory changed; null
// when it is no directory or cannot be read.
Index* indexOf(const std::string& dir) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);  // the clock file times come from
  struct stat st;
  if (hostLstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::unique_ptr<Index>& index = kept();
  if (!index || !stillValid(*index, dir, st)) index = readIndex(dir, st, now);
  return index.get();
}

}  // namespace

std::optional<std::string> findInDirectory(const std::string& dir, const std::string& part,
                                           bool alias) {
  Index* index = indexOf(dir);
  if (index == nullptr) return std::nullopt;
  const std::string key = asciiUpper(part);
  if (alias) {
    readAliases(*index);
    auto it = index->byAlias.find(key);
    if (it == index->byAlias.end()) {
      // No entry shows the name now. A name listed before a neighbour came
      // or went still reaches the one entry that may show it; where
      // several may (names of alias form alike but for letter case, each
      // shown under its own alias), it stands for none, and nothing may be
      // made over them either.
      readPossibleNames(*index);
      it = index->byPossibleName.find(key);
      if (it == index->byPossibleName.end()) return std::nullopt;
    }
    const std::vector<std::string>& names = it->second.names;
    if (names.size() > 1) {
      throw DosError(kPathFileAccessError,
                     part + " stands for more than one host file: " + hostPathsIn(dir, names));
    }
    return names.front();
  }
  auto it = index->byUpperName.find(key);
  if (it == index->byUpperName.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> dosNameInDirectory(const std::string& dir, const std::string& name) {
  Index* index = indexOf(dir);
  if (index == nullptr) return std::nullopt;
  readAliases(*index);
  auto it = index->dosNameOf.find(name);
  if (it == index->dosNameOf.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> entriesShowing(const std::string& dir, const std::string& part) {
  Index* index = indexOf(dir);
  if (index == nullptr || !hasAliasShape(part)) return {};
  readAliases(*index);
  const std::string key = asciiUpper(part);
  auto it = index->byAlias.find(key);
  if (it != index->byAlias.end()) return it->second.names;
  readPossibleNames(*index);
  it = index->byPossibleName.find(key);
  return it == index->byPossibleName.end() ? std::vector<std::string>{} : it->second.names;
}

void forgetDirectoryIndex() { kept().reset(); }

}  // namespace dos
