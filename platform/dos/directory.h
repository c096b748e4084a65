// DOS directory services: make, change and remove directories, delete
// files by name, find files by pattern, list a directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_identity.h"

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

// Deletes the regular file or symbolic link of that name (no wildcards);
// a link is removed itself, never followed. Raises 53 when nothing
// matches (a directory, "NUL"), 75 for a FIFO, socket or device entry
// (never removed), a read-only regular file (by the mode bits, also as
// root) or one that cannot be deleted.
void deleteFile(std::string_view dosPath);

// deleteFile, but only when the entry is still the file whose identity
// text (file_identity.h) is `identity`: false, the entry left alone, when
// it is another file now.
bool deleteFileIfIdentity(std::string_view dosPath, const FileIdentity& identity);

// Sets or clears the read-only attribute of a regular file: clearing gives
// the owner write permission, setting takes every write permission away.
// Raises 53 when missing (or "NUL"), 75 when it is not a regular file or
// the host refuses.
void setReadOnly(std::string_view dosPath, bool readOnly);

// Renames a normal file; `toDosPath` must not exist. Raises 53 when the
// file is missing, 75 when the new name exists or access is refused, 76
// when a directory along either path is missing.
void renameFile(std::string_view fromDosPath, std::string_view toDosPath);

// Renames the normal file at `fromDosPath` to the host name `hostName`
// (one component, taken exactly as it is: "GAME.ZIP" beside "game.zip")
// in the same directory, never replacing an entry of exactly that name.
// Raises as renameFile does.
void renameToHostName(std::string_view fromDosPath, std::string_view hostName);

// What a directory entry is on the host (lstat: links are not followed).
enum class EntryKind {
  kRegular,
  kDirectory,
  kLink,
  kOther,  // FIFO, socket or device: listed, never opened
};

// One directory entry with its DOS attributes. The host has no hidden or
// system attribute: a name beginning with "." is an ordinary file.
struct DirEntry {
  std::string name;     // host name
  std::string dosName;  // what DOS sees: the alias when the name needs one
                        // (or where it collides, dosNamesInDirectory)
  EntryKind kind = EntryKind::kRegular;
  bool directory = false;  // kind == kDirectory
  bool link = false;       // kind == kLink
  bool readOnly = false;   // no owner write permission (full detail only)
  std::uint64_t size = 0;  // regular files (full detail only)
  std::time_t modified = 0;

  // A file to DOS: a regular file, the only kind that is ever opened.
  bool normalFile() const { return kind == EntryKind::kRegular; }
};

enum class ListDetail {
  kFull,  // kind, read-only, size and time from lstat
  kKind,  // kind only, from the directory itself where the host says it
};

// The entries of a host directory, "." and ".." left out, sorted by DOS
// name in byte order after folding ASCII letters to upper case (the host
// name breaking ties).
std::vector<DirEntry> listHostDirectory(const std::string& hostDir,
                                        ListDetail detail = ListDetail::kFull);

// The DOS name the host entry `hostPath` shows in its directory: its
// alias, or another where a neighbour shows the same name (dos_name.h).
std::string shownDosName(const std::string& hostPath);

// DOS wildcard match, ASCII letter case ignored: "*" any run, "?" any one
// character, a trailing ".*" also matches a name without an extension.
// Where `literal` is given, a byte i with literal[i] set (quoted text) is
// an ordinary character even when it is "*" or "?".
bool matchesPattern(std::string_view name, std::string_view pattern,
                    const std::vector<bool>* literal = nullptr);

// DOS name of the first regular file (in listing order) that matches the
// pattern's last component in the directory the pattern names, or
// nothing. Raises no error.
std::optional<std::string> findFirstNormalFile(std::string_view dosPattern);

// The DOS name under which the directory `dosDir` shows the file `path`
// names: a host path (beginning with "/") or a DOS path. Nothing when that
// file is not an entry of that very directory (another directory, a link
// on the way resolved elsewhere, missing). Raises no error.
std::optional<std::string> dosNameIn(std::string_view dosDir, const std::string& path);

// How many regular files match the pattern's last component in the
// directory the pattern names, counting only those last modified before
// `modifiedBefore` (seconds since the epoch). 0 when the directory cannot
// be listed. Raises no error.
std::size_t countNormalFiles(std::string_view dosPattern, std::time_t modifiedBefore);

}  // namespace dos
