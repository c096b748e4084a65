// Name correction and the kill-list lines of one entry of the contents
// listing.
//
// The archiver stores a file whose last path part has more than eight
// characters before its first "." under the first eight of them followed
// by the part from that "." on ("LONGNAME1.TXT" becomes "LONGNAME.TXT").
// The correction predicts that name, so that the kill-file list names the
// file as it was extracted. Directory parts, the part from the first "."
// on, a last part without a ".", and directory entries are never changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zebscan {

// Whether `attrField` (field 8) marks a file entry: its last character is
// "-".
bool isFileEntry(std::string_view attrField);

// Whether an entry is a directory entry: `lengthField` (field 1) reads as
// the number 0 and `attrField` ends in "D" (upper case).
bool isDirectoryEntry(std::string_view lengthField, std::string_view attrField);

// The corrected name of `entryName` ("/" between directory levels) when the
// entry is a file entry whose last part needs shortening; nothing when the
// name stays as it is.
std::optional<std::string> correctedName(std::string_view entryName, std::string_view attrField);

// The kill-file line of a file entry: "\RUZUVI\TEMPDIR\" and the name with
// every "/" replaced by "\".
std::string killFileLine(std::string_view entryName);

// The kill-directory line of a directory entry: "\ruzuvi\tempdir\" and the
// name with every "/" replaced by "\", its last character (the separator
// that ends a directory entry's path) dropped.
std::string killDirectoryLine(std::string_view entryName);

}  // namespace zebscan
