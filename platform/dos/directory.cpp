#include "directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "ascii_case.h"
#include "dos_error.h"
#include "path_resolver.h"

namespace dos {
namespace {

bool lstatPath(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

// Whether byte `i` of the pattern is the wildcard `c` (and not quoted).
bool isWild(std::string_view pattern, const std::vector<bool>* literal, std::size_t i, char c) {
  return pattern[i] == c && !(literal != nullptr && i < literal->size() && (*literal)[i]);
}

bool wildcardMatch(std::string_view name, std::string_view pattern,
                   const std::vector<bool>* literal) {
  // Iterative glob match with one backtrack point for the last "*".
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && isWild(pattern, literal, p, '*')) {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (isWild(pattern, literal, p, '?') ||
                                      asciiUpper(pattern[p]) == asciiUpper(name[n]))) {
      ++n;
      ++p;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && isWild(pattern, literal, p, '*')) ++p;
  return p == pattern.size();
}

}  // namespace

void makeDirectory(std::string_view dosPath) {
  HostPath host = resolvePath(dosPath);
  if (host.exists) {
    throw DosError(kPathFileAccessError, "cannot make the directory " + host.path + ": it exists");
  }
  if (mkdir(host.path.c_str(), 0777) != 0) throwHostError(errno, HostOp::kMakeDir, host.path);
}

void changeDirectory(std::string_view dosPath) {
  HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || !lstatPath(host.path, st) || !S_ISDIR(st.st_mode)) {
    throw DosError(kPathNotFound);
  }
  if (chdir(host.path.c_str()) != 0) throwHostError(errno, HostOp::kChangeDir, host.path);
}

void removeDirectory(std::string_view dosPath) {
  HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || !lstatPath(host.path, st) || !S_ISDIR(st.st_mode)) {
    throw DosError(kPathNotFound);
  }
  if (rmdir(host.path.c_str()) != 0) throwHostError(errno, HostOp::kRemoveDir, host.path);
}

void deleteFile(std::string_view dosPath) {
  HostPath host;
  try {
    host = resolvePath(dosPath);
  } catch (const DosError&) {
    throw DosError(kFileNotFound);  // a missing directory means no such file
  }
  struct stat st;
  if (!host.exists || host.path == "/dev/null" || !lstatPath(host.path, st)) {
    throw DosError(kFileNotFound);
  }
  std::string name = host.path.substr(host.path.find_last_of('/') + 1);
  const bool normal = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
  if (!normal || name.front() == '.') throw DosError(kFileNotFound);
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) throw DosError(kPathFileAccessError);
  if (unlink(host.path.c_str()) != 0) throwHostError(errno, HostOp::kDelete, host.path);
}

void renameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  HostPath from = resolvePath(fromDosPath);
  HostPath to = resolvePath(toDosPath);
  struct stat st;
  if (!from.exists || !lstatPath(from.path, st) || !S_ISREG(st.st_mode)) {
    throw DosError(kFileNotFound);
  }
  if (to.exists) throw DosError(kPathFileAccessError);
  // Never replaces a file that appeared meanwhile. link() then unlink()
  // only where the file system has no no-replace rename, since hard links
  // to another user's file are refused under fs.protected_hardlinks.
  if (renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) throwHostError(errno, HostOp::kOpen, to.path);
  if (link(from.path.c_str(), to.path.c_str()) != 0) throwHostError(errno, HostOp::kOpen, to.path);
  if (unlink(from.path.c_str()) != 0) throwHostError(errno, HostOp::kDelete, from.path);
}

std::vector<DirEntry> listHostDirectory(const std::string& hostDir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(hostDir.c_str()), closedir);
  if (!handle) throwHostError(errno, HostOp::kChangeDir, hostDir);
  std::vector<DirEntry> entries;
  const std::string prefix = hostDir == "/" ? "/" : hostDir + "/";
  while (dirent* entry = readdir(handle.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (!lstatPath(prefix + name, st)) continue;
    DirEntry e;
    e.name = name;
    e.directory = S_ISDIR(st.st_mode);
    e.link = S_ISLNK(st.st_mode);
    e.readOnly = (st.st_mode & S_IWUSR) == 0;
    e.hidden = name.front() == '.';
    e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    e.modified = st.st_mtime;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    std::string fa = asciiUpper(a.name), fb = asciiUpper(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return entries;
}

bool matchesPattern(std::string_view name, std::string_view pattern,
                    const std::vector<bool>* literal) {
  if (wildcardMatch(name, pattern, literal)) return true;
  // "NAME.*" also matches NAME without any extension, as on DOS.
  const std::size_t length = pattern.size();
  if (length >= 2 && pattern[length - 2] == '.' && isWild(pattern, literal, length - 1, '*') &&
      name.find('.') == std::string_view::npos) {
    return wildcardMatch(name, pattern.substr(0, length - 2), literal);
  }
  return false;
}

std::optional<std::string> findFirstNormalFile(std::string_view dosPattern) {
  std::size_t cut = dosPattern.find_last_of("\\/:");
  std::string_view dir = cut == std::string_view::npos ? "." : dosPattern.substr(0, cut + 1);
  std::string_view pattern =
      cut == std::string_view::npos ? dosPattern : dosPattern.substr(cut + 1);
  try {
    HostPath host = resolvePath(dir);
    if (!host.exists) return std::nullopt;
    for (const DirEntry& entry : listHostDirectory(host.path)) {
      if (entry.normalFile() && matchesPattern(entry.name, pattern)) return entry.name;
    }
  } catch (const DosError&) {
  }
  return std::nullopt;
}

bool sameFile(std::string_view dosPathA, std::string_view dosPathB) {
  try {
    HostPath a = resolvePath(dosPathA), b = resolvePath(dosPathB);
    struct stat sa, sb;
    return a.exists && b.exists && lstatPath(a.path, sa) && lstatPath(b.path, sb) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  } catch (const DosError&) {
    return false;
  }
}

}  // namespace dos
