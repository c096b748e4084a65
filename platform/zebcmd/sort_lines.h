// The sort filter's order: lines compared byte by byte after folding ASCII
// letters to upper case, so "a" and "A" sort together and every other
// byte (code page 437 letters included) keeps its value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zebcmd {

enum class SortDirection { kAscending, kDescending };

// Splits text into lines: a line ends at a line feed, a carriage return
// right before it belongs to the line end, and a Ctrl-Z (26) ends the text.
// A last line without a line end counts when it is not empty.
std::vector<std::string_view> splitLines(std::string_view text);

// Sorts the lines in the order above, lines with equal keys keeping their
// input order, and joins them with carriage return and line feed after
// each line.
std::string sortLines(std::string_view text, SortDirection direction);

}  // namespace zebcmd
