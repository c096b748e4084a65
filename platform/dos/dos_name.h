// DOS names of host entries.
//
// A host name appears to DOS as the host has it, unless it cannot travel
// through the system's list files and command lines: then it is shown
// under an alias derived from the name alone, so it never changes while a
// run goes on. Such a name holds a comma, a double quote, a backslash or a
// control character (bytes 1 to 31 and 127, so CR, LF, Ctrl-Z and TAB);
// begins or ends with a blank; has the device stem NUL (any case, with or
// without an extension); or is longer than 40 bytes.
//
// The alias is PREFIX "~" HASH [ "." EXT ]:
// - PREFIX: the first six (or fewer) characters of the name before its
//   last "." (the whole name when it has no "." after its first byte)
//   that are ASCII letters, digits, "_" or "-", letter case kept;
// - HASH: the first 16 hexadecimal digits (upper case) of the SHA-256 of
//   the whole host name;
// - EXT: the text after the name's last "." (not counting a "." at the
//   start), with blanks and control characters at its ends dropped, when
//   what is left is 1 to 10 letters, digits, "_" or "-"; otherwise the
//   alias has no extension.
// So an alias is at most 34 characters and needs no quoting anywhere.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Longest host name shown as it is.
inline constexpr std::size_t kLongestPlainName = 40;

// Whether `hostName` is shown under an alias.
bool needsAlias(std::string_view hostName);

// The alias of `hostName` (whether or not it needs one).
std::string aliasOf(std::string_view hostName);

// What DOS sees of `hostName`: its alias when it needs one, else itself.
std::string dosNameOf(std::string_view hostName);

// Whether `name` has the form of an alias (PREFIX "~" HASH [ "." EXT ],
// hexadecimal digits in either case). Resolving such a name looks at every
// entry's DOS name, so that a host name that copies another entry's alias
// can never stand in for it.
bool hasAliasShape(std::string_view name);

}  // namespace dos
