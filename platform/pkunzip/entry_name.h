// Entry names as the listing shows them and as the extraction writes them.
//
// An archive's names come from anywhere; the system reads them back from
// the listing with a comma-separated field read and later deletes the
// extracted files by those names under DOS rules. So each name is mapped
// once, the same way for the listing and the extraction:
// - "\" counts as a directory separator, like "/";
// - a leading drive ("C:"), empty parts, "." and ".." parts are dropped,
//   so the path stays below the current directory;
// - control characters and the characters a DOS name cannot hold
//   (" * + , : ; < = > ? [ ] |) become "_";
// - a part that begins with "." (a hidden file on this platform, which
//   the cleanup cannot see) or begins or ends with a blank gets "_" there;
// - a part named "NUL" (any letter case, with or without extension) gets
//   "_" for its first letter, since that name is the null device.
// The extraction then applies the 8-character rule to the last part of a
// file's path (shortenedLeaf).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pkunzip {

struct EntryPath {
  std::vector<std::string> parts;  // mapped parts, the last one the file's own
  bool isDirectory = false;
  // The last part as extracted when a later entry takes the shortened
  // name (set by the entry plan); empty otherwise.
  std::string asideLeaf;

  // No part left: a directory entry such as "/" or "../", which names the
  // current directory itself and is neither listed nor made.
  bool empty() const { return parts.empty(); }
  // "dir/sub/file.txt" or "dir/sub/" for a directory.
  std::string listedName() const;
  // The parts the extraction writes: the last part of a file shortened.
  std::vector<std::string> extractedParts() const;
  // The extracted parts joined with "/".
  std::string extractedName() const;
};

// What makes an entry a directory: a name that ends in a slash, or (given
// as kDirectory) what the archive says otherwise, such as the directory
// attribute an MS-DOS archiver sets on a name without a slash.
enum class EntryType { kByName, kDirectory };

// Maps a raw entry name (bytes as stored in the archive).
EntryPath mapEntryName(std::string_view raw, EntryType type = EntryType::kByName);

// The 8-character rule: a name with more than eight characters before its
// first "." keeps its first eight followed by everything from that "."
// on; any other name stays as it is.
std::string shortenedLeaf(std::string_view leaf);

// Maps one path part; "" when the part is dropped ("", ".", "..").
std::string mapPart(std::string_view part);

}  // namespace pkunzip
