// DOS directory services: make, change and remove directories, delete
// files by name, find files by pattern, list a directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Makes a directory. Raises 75 when it exists already or access is
// refused, 76 when a directory along the path is missing.
void makeDirectory(std::string_view dosPath);

// Changes the current directory (the host working directory). Raises 76
// when the directory does not exist; the current directory stays.
void changeDirectory(std::string_view dosPath);

// Removes an empty directory. Raises 75 when it is not empty or access is
// refused, 76 for any other failure (missing, not a directory).
void removeDirectory(std::string_view dosPath);

// Deletes the normal file of that name (no wildcards). Read-only files are
// found, hidden files and directories are not. A symbolic link is removed
// itself, never followed. Raises 53 when nothing matches, 75 when a match
// cannot be deleted (read-only by the mode bits, also as root).
void deleteFile(std::string_view dosPath);

// Renames a normal file; `toDosPath` must not exist. Raises 53 when the
// file is missing, 75 when the new name exists or access is refused, 76
// when a directory along either path is missing.
void renameFile(std::string_view fromDosPath, std::string_view toDosPath);

// One directory entry with its DOS attributes.
struct DirEntry {
  std::string name;  // host name
  bool directory = false;
  bool readOnly = false;  // no owner write permission
  bool hidden = false;    // name begins with "."
  bool link = false;      // a symbolic link (never followed)
  std::uint64_t size = 0;
  std::time_t modified = 0;

  // A regular file (or a link) that is neither hidden nor system.
  bool normalFile() const { return !directory && !hidden; }
};

// The entries of a host directory, "." and ".." left out, sorted by name
// in byte order after folding ASCII letters to upper case.
std::vector<DirEntry> listHostDirectory(const std::string& hostDir);

// DOS wildcard match, ASCII letter case ignored: "*" any run, "?" any one
// character, a trailing ".*" also matches a name without an extension.
// Where `literal` is given, a byte i with literal[i] set (quoted text) is
// an ordinary character even when it is "*" or "?".
bool matchesPattern(std::string_view name, std::string_view pattern,
                    const std::vector<bool>* literal = nullptr);

// Name of the first normal file (in listing order) that matches the
// pattern's last component in the directory the pattern names, or
// nothing. Raises no error.
std::optional<std::string> findFirstNormalFile(std::string_view dosPattern);

// Whether two DOS paths name the same existing host file (one inode).
bool sameFile(std::string_view dosPathA, std::string_view dosPathB);

}  // namespace dos
