// Entry lines of the contents listing "filelist.zeb": the rule lines that
// frame them and the field splitter that cuts one into nine fields.
//
// The splitter is a state machine over the line's characters. Seen from
// outside: with the line taken as words separated by runs of blanks (the
// space character; a tab is an ordinary character), fields 1 to 8 are
// words 1 to 8 and field 9 is the text from the first character of word 9
// to the end of the line, inner blanks included. A word is taken only when
// a blank follows it, so a line of k words (k at most 8) sets fields 1 to
// k-1 only. A field the line does not yield keeps its earlier value.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zebscan {

// Fields 1 to 8 of the last entry line split; field 9, the entry name, is
// RunState::entryName. Held for the whole run and never cleared.
using EntryFields = std::array<std::string, 8>;

// Indexes into EntryFields of the two fields the parser uses.
inline constexpr std::size_t kLengthField = 0;  // field 1, read as a number
inline constexpr std::size_t kAttrField = 7;    // field 8, ends in "-" or "D"

// Whether `line` (as the field read gives it, leading blanks gone) is a
// rule line: its first six characters are hyphens.
bool isRuleLine(std::string_view line);

// Splits one entry line into `fields` and `entryName`, overwriting only
// the fields the line yields.
void splitEntryLine(std::string_view line, EntryFields& fields, std::string& entryName);

}  // namespace zebscan
