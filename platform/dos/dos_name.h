// DOS names of host entries.
//
// A host name appears to DOS as the host has it, unless it cannot travel
// through the system's list files and command lines: then it is shown
// under an alias derived from the name alone, so it never changes while a
// run goes on. Such a name holds a comma, a double quote, a backslash or a
// control character (bytes 1 to 31 and 127, so CR, LF, Ctrl-Z and TAB);
// begins or ends with a blank; ends with a dot; has the device stem NUL
// (any case, with or without an extension); or is longer than 40 bytes.
//
// The alias is PREFIX "~" HASH [ "." EXT ], taken from the name as a
// Windows client saves it: dots, blanks and control characters at its end
// dropped ("T.zip." is "T.zip" there):
// - PREFIX: the first six (or fewer) characters of that name before its
//   last "." (the whole name when it has no "." after its first byte)
//   that are ASCII letters, digits, "_" or "-", letter case kept;
// - HASH: the first 16 hexadecimal digits (upper case) of the SHA-256 of
//   the whole host name;
// - EXT: the text after that name's last "." (not counting a "." at the
//   start), with blanks and control characters at its ends dropped, when
//   what is left is 1 to 10 letters, digits, "_" or "-"; otherwise the
//   alias has no extension.
// So an alias is at most 34 characters and needs no quoting anywhere.
//
// Within one directory no DOS name of alias form stands for two entries
// (dosNamesInDirectory): a name that copies another entry's alias is
// shown under its own alias, and two names whose aliases agree each get a
// further one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Longest host name shown as it is.
inline constexpr std::size_t kLongestPlainName = 40;

// Whether `hostName` is shown under an alias.
bool needsAlias(std::string_view hostName);

// How many further aliases an entry may get after its first.
inline constexpr int kFurtherAliases = 3;

// The alias of `hostName` (whether or not it needs one).
std::string aliasOf(std::string_view hostName);

// Its alias of generation `generation`: 0 is aliasOf(hostName); a further
// one differs in its digits alone, which are of the SHA-256 of the name, a
// NUL byte and the generation's number. Two names made to share one alias
// share no further one.
std::string aliasOf(std::string_view hostName, int generation);

// What DOS sees of `hostName` when no other entry of its directory shows
// that name: its alias when it needs one, else itself.
std::string dosNameOf(std::string_view hostName);

struct ShownName {
  std::string dosName;
  // Another entry shows the same DOS name (without regard to letter case)
  // even after every further alias: that name stands for none of them.
  bool ambiguous = false;
};

// The DOS names of the entries `hostNames` of one directory, in their
// order. Each is dosNameOf, except where two entries would show one name
// of alias form (letter case not counting):
// - an entry shown as it is that has the form of an alias, while another
//   entry shows that name too, is shown under its own alias: the entry
//   whose alias it copies keeps its alias, and the copy never stands in
//   for it;
// - entries whose aliases agree (names made to share the digits) each
//   move to their next alias, up to `furtherAliases` times.
// The outcome depends on the set of names alone, not on their order; a
// name that collides with nothing keeps its dosNameOf.
std::vector<ShownName> dosNamesInDirectory(const std::vector<std::string>& hostNames,
                                           int furtherAliases = kFurtherAliases);

// Every DOS name of alias form that `hostName` may show, whatever its
// neighbours: its own name when that has alias form, and its aliases of
// every generation (none for a name of another form that needs no alias).
std::vector<std::string> possibleDosNames(std::string_view hostName);

// A host path or name as the operator can read it on one line: each
// control character as "\xHH", and a backslash doubled so that no name
// reads like another.
std::string visibleHostPath(std::string_view hostPath);

// Whether `name` has the form of an alias (PREFIX "~" HASH [ "." EXT ],
// hexadecimal digits in either case). Resolving such a name looks at every
// entry's DOS name in its directory, so that a host name that copies
// another entry's alias can never stand in for it.
bool hasAliasShape(std::string_view name);

}  // namespace dos
