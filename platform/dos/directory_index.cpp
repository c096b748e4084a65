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

namespace dos {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct Shown {
  std::string name;
  int count = 0;
};

struct Index {
  std::string dir;
  struct stat st {};
  // Whether a later change of the directory is sure to change its stamps:
  // its modification time lay before the clock when it was read. A change
  // in the same clock tick as the read could leave the stamps as they were.
  bool reusable = false;
  bool aliasesRead = false;
  std::unordered_map<std::string, std::string> byUpperName;  // -> the lowest host name
  std::unordered_map<std::string, Shown> byAlias;            // upper-case DOS name -> entry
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
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
  if (!handle) return nullptr;
  auto index = std::make_unique<Index>();
  index->dir = dir;
  index->st = st;
  index->reusable = earlier(st.st_mtim, readAt) && earlier(st.st_ctim, readAt);
  while (dirent* entry = readdir(handle.get())) {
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
  for (const std::string& name : index.names) {
    Shown& shown = index.byAlias[asciiUpper(dosNameOf(name))];
    shown.name = name;
    ++shown.count;
  }
  index.aliasesRead = true;
}

}  // namespace

std::optional<std::string> findInDirectory(const std::string& dir, const std::string& part,
                                           bool alias) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);  // the clock file times come from
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::unique_ptr<Index>& index = kept();
  if (!index || !stillValid(*index, dir, st)) {
    index = readIndex(dir, st, now);
    if (!index) return std::nullopt;
  }
  const std::string key = asciiUpper(part);
  if (alias) {
    readAliases(*index);
    auto it = index->byAlias.find(key);
    if (it == index->byAlias.end()) return std::nullopt;
    // A host name copying another entry's alias must not stand in for it.
    if (it->second.count > 1) throw DosError(kPathFileAccessError);
    return it->second.name;
  }
  auto it = index->byUpperName.find(key);
  if (it == index->byUpperName.end()) return std::nullopt;
  return it->second;
}

void forgetDirectoryIndex() { kept().reset(); }

}  // namespace dos
