#include "platform/dos/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory_index.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

bool lstatPath(const std::string& path, struct stat& st) {
  return hostLstat(path.c_str(), &st) == 0;
}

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
  forgetResolvedDirectories();
  if (hostMkdir(host.path.c_str(), 0777) != 0) throwHostError(errno, HostOp::kMakeDir, host.path);
}

void changeDirectory(std::string_view dosPath) {
  HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || !lstatPath(host.path, st) || !S_ISDIR(st.st_mode)) {
    throw DosError(kPathNotFound);
  }
  forgetResolvedDirectories();
  if (hostChdir(host.path.c_str()) != 0) throwHostError(errno, HostOp::kChangeDir, host.path);
}

void removeDirectory(std::string_view dosPath) {
  HostPath host = resolvePath(dosPath);
  struct stat st;
  if (!host.exists || !lstatPath(host.path, st) || !S_ISDIR(st.st_mode)) {
    throw DosError(kPathNotFound);
  }
  forgetResolvedDirectories();
  if (hostRmdir(host.path.c_str()) != 0) throwHostError(errno, HostOp::kRemoveDir, host.path);
}

namespace {

// The entry to delete: its directory open (so that the check and the
// unlink look at one directory) and its name there.
struct DeleteTarget {
  int dir = -1;
  std::string name;
  struct stat st;
  ~DeleteTarget() {
    if (dir >= 0) hostClose(dir);
  }
};

void findDeleteTarget(std::string_view dosPath, DeleteTarget& target) {
  HostPath host;
  try {
    host = resolvePath(dosPath);
  } catch (const DosError& e) {
    if (e.code() == kPathFileAccessError) throw;
    throw DosError(kFileNotFound);  // a missing directory means no such file
  }
  if (!host.exists || host.nullDevice) throw DosError(kFileNotFound);
  const std::size_t slash = host.path.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : host.path.substr(0, slash);
  target.name = host.path.substr(slash + 1);
  target.dir = hostOpen(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (target.dir < 0) throw DosError(kFileNotFound);
  if (hostFstatat(target.dir, target.name.c_str(), &target.st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(target.st.st_mode)) {
    throw DosError(kFileNotFound);
  }
  // A FIFO, socket or device entry is no file to DOS: never removed, so a
  // drive mapped onto /dev cannot lose a device node.
  if (!S_ISREG(target.st.st_mode) && !S_ISLNK(target.st.st_mode)) {
    throw DosError(kPathFileAccessError);
  }
}

void deleteTarget(const DeleteTarget& target) {
  if (S_ISREG(target.st.st_mode) && (target.st.st_mode & S_IWUSR) == 0) {
    throw DosError(kPathFileAccessError);
  }
  if (hostUnlinkat(target.dir, target.name.c_str(), 0) != 0) throwHostError(errno, HostOp::kDelete);
}

}  // namespace

void deleteFile(std::string_view dosPath) {
  DeleteTarget target;
  findDeleteTarget(dosPath, target);
  deleteTarget(target);
}

bool deleteFileIfIdentity(std::string_view dosPath, const FileIdentity& identity) {
  DeleteTarget target;
  findDeleteTarget(dosPath, target);
  if (!S_ISREG(target.st.st_mode) || fileIdentity(target.st) != identity) return false;
  deleteTarget(target);
  return true;
}

void setReadOnly(std::string_view dosPath, bool readOnly) {
  const HostPath host = resolvePath(dosPath);
  if (!host.exists || host.nullDevice) throw DosError(kFileNotFound);
  if (!S_ISREG(host.mode)) throw DosError(kPathFileAccessError);
  // Through a descriptor opened without following a link, so the mode of
  // the very file that was checked changes.
  int fd = hostOpen(host.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fd = hostOpen(host.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throwHostError(errno, HostOp::kOpen);
  struct stat st;
  int result = -1;
  if (hostFstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const mode_t mode =
        readOnly ? (st.st_mode & 07777 & ~mode_t{0222}) : ((st.st_mode & 07777) | S_IWUSR);
    // Nothing to change is no change: a file of another owner that is
    // already as asked stays untouched (fchmod would be refused).
    result = mode == (st.st_mode & 07777) ? 0 : fchmod(fd, mode);
    if (result != 0 && errno == EBADF) {  // an O_PATH descriptor: by its /proc name
      result = chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
    }
  } else {
    errno = EISDIR;
  }
  const int err = errno;
  hostClose(fd);
  if (result != 0) throwHostError(err, HostOp::kOpen);
}

namespace {

// Renames the regular file `from` to the host path `to`, never replacing
// an entry there.
void renameHostFile(const HostPath& from, const HostPath& to) {
  struct stat st;
  if (!from.exists || !lstatPath(from.path, st) || !S_ISREG(st.st_mode)) {
    throw DosError(kFileNotFound);
  }
  if (to.exists || to.nullDevice) throw DosError(kPathFileAccessError);
  forgetResolvedDirectories();
  // Never replaces a file that appeared meanwhile. link() then unlink()
  // only where the file system has no no-replace rename, since hard links
  // to another user's file are refused under fs.protected_hardlinks.
  if (hostRenameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) ==
      0) {
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) throwHostError(errno, HostOp::kOpen, to.path);
  if (hostLink(from.path.c_str(), to.path.c_str()) != 0)
    throwHostError(errno, HostOp::kOpen, to.path);
  if (hostUnlink(from.path.c_str()) != 0) throwHostError(errno, HostOp::kDelete, from.path);
}

}  // namespace

void renameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  renameHostFile(resolvePath(fromDosPath), resolvePath(toDosPath));
}

void renameToHostName(std::string_view fromDosPath, std::string_view hostName) {
  const HostPath from = resolvePath(fromDosPath);
  if (hostName.empty() || hostName.find('/') != std::string_view::npos || hostName == "." ||
      hostName == "..") {
    throw DosError(kPathFileAccessError);
  }
  HostPath to;
  to.path = from.path.substr(0, from.path.rfind('/') + 1) + std::string(hostName);
  struct stat st;
  to.exists = lstatPath(to.path, st);
  renameHostFile(from, to);
}

std::vector<DirEntry> listHostDirectory(const std::string& hostDir, ListDetail detail) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(hostOpendir(hostDir.c_str()), hostClosedir);
  if (!handle) throwHostError(errno, HostOp::kChangeDir, hostDir);
  const int dirFd = dirfd(handle.get());
  std::vector<DirEntry> entries;
  // Every name read, for the DOS names, which depend on each other.
  std::vector<std::string> names;
  while (dirent* entry = hostReaddir(handle.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
    DirEntry e;
    unsigned char type = entry->d_type;
    if (detail == ListDetail::kFull || type == DT_UNKNOWN) {
      struct stat st;
      if (hostFstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode)   ? DT_REG
             : S_ISDIR(st.st_mode) ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
      e.readOnly = (st.st_mode & S_IWUSR) == 0;
      e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
      e.modified = st.st_mtime;
    }
    e.kind = type == DT_REG   ? EntryKind::kRegular
             : type == DT_DIR ? EntryKind::kDirectory
             : type == DT_LNK ? EntryKind::kLink
                              : EntryKind::kOther;
    e.directory = e.kind == EntryKind::kDirectory;
    e.link = e.kind == EntryKind::kLink;
    e.name = std::move(name);
    entries.push_back(std::move(e));
  }
  const std::vector<ShownName> shown = dosNamesInDirectory(names);
  std::unordered_map<std::string_view, const std::string*> dosNames;
  for (std::size_t i = 0; i < names.size(); ++i) dosNames.emplace(names[i], &shown[i].dosName);
  for (DirEntry& e : entries) e.dosName = *dosNames.at(e.name);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    std::string fa = asciiUpper(a.dosName), fb = asciiUpper(b.dosName);
    if (fa != fb) return fa < fb;
    return a.dosName != b.dosName ? a.dosName < b.dosName : a.name < b.name;
  });
  return entries;
}

std::string shownDosName(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return dosNameOf(hostPath);
  const std::string name = hostPath.substr(slash + 1);
  // A name that is not of alias form, shown as it is, never needs its
  // directory read.
  const std::string alone = dosNameOf(name);
  if (!hasAliasShape(alone)) return alone;
  return dosNameInDirectory(slash == 0 ? "/" : hostPath.substr(0, slash), name).value_or(alone);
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
    if (!host.exists || !S_ISDIR(host.mode)) return std::nullopt;
    for (const DirEntry& entry : listHostDirectory(host.path, ListDetail::kKind)) {
      if (entry.normalFile() && matchesPattern(entry.dosName, pattern)) return entry.dosName;
    }
  } catch (const DosError&) {
  }
  return std::nullopt;
}

std::optional<std::string> dosNameIn(std::string_view dosDir, const std::string& path) {
  try {
    const HostPath dir = resolvePath(dosDir);
    if (!dir.exists || !S_ISDIR(dir.mode)) return std::nullopt;
    const std::string host = path.starts_with("/") ? path : resolvePath(path).path;
    const std::size_t slash = host.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == host.size()) return std::nullopt;
    // The same directory by device and inode, whatever the spelling.
    struct stat named, target;
    const std::string parent = slash == 0 ? "/" : host.substr(0, slash);
    if (::stat(parent.c_str(), &named) != 0 || ::stat(dir.path.c_str(), &target) != 0 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino) {
      return std::nullopt;
    }
    const std::string name = host.substr(slash + 1);
    for (const DirEntry& entry : listHostDirectory(dir.path, ListDetail::kKind)) {
      if (entry.name == name) return entry.dosName;
    }
  } catch (const DosError&) {
  }
  return std::nullopt;
}

std::size_t countNormalFiles(std::string_view dosPattern, std::time_t modifiedBefore) {
  std::size_t cut = dosPattern.find_last_of("\\/:");
  std::string_view dir = cut == std::string_view::npos ? "." : dosPattern.substr(0, cut + 1);
  std::string_view pattern =
      cut == std::string_view::npos ? dosPattern : dosPattern.substr(cut + 1);
  std::size_t count = 0;
  try {
    HostPath host = resolvePath(dir);
    if (!host.exists || !S_ISDIR(host.mode)) return 0;
    for (const DirEntry& entry : listHostDirectory(host.path, ListDetail::kFull)) {
      if (entry.normalFile() && entry.modified < modifiedBefore &&
          matchesPattern(entry.dosName, pattern)) {
        ++count;
      }
    }
  } catch (const DosError&) {
  }
  return count;
}

}  // namespace dos
