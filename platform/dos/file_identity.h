// The identity of a host file: which file a name held when it was looked
// at, so that a later step acts on that same file or not at all.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// Which file: its device and inode number.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

FileId fileIdOf(const struct stat& st);

// Which file, at which length and modification time.
struct FileIdentity {
  FileId file;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  bool operator==(const FileIdentity&) const = default;

  // The text form "dev:ino:size:mtime_ns", all decimal, in which it is
  // handed to the interpreter's del (ZEBSCAN_DELETE_IDENTITY).
  std::string text() const;
  // The identity a text form names; nothing for any other text.
  static std::optional<FileIdentity> fromText(std::string_view text);
};

FileIdentity fileIdentity(const struct stat& st);

// The identity of the regular file `dosPath` names (lstat, so a link is
// never followed). Raises 53 when it is missing or "NUL", 75 when it is not
// a regular file, 76 for a missing directory on the way.
FileIdentity fileIdentity(std::string_view dosPath);

}  // namespace dos
