// What the interpreter writes: DOS-style messages and number layouts.
//
// Every line ends in carriage return and line feed. Messages go to
// standard output, as on DOS, so that "> nul" hides them; only a bare
// listing writes its "File not found" to standard error, since every line
// of its standard output is read as a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zebcmd {

// Writes `line` and a line end to standard output.
void say(std::string_view line);

// The DOS message for a DOS error code: 53 "File not found", 75 "Access
// denied", 76 "Path not found", 61 "Insufficient disk space", 70 "Sharing
// violation"; the platform's message text for other codes.
std::string messageForCode(int code);

// `text` with blanks put in front up to `width` characters.
std::string padLeft(std::string text, std::size_t width);

// 12345678 as "12,345,678".
std::string withThousands(std::uint64_t value);

// The totals line of a listing: the file count right-aligned in 9
// characters, " file(s)", the byte count with thousands separators
// right-aligned in 15 characters, " bytes".
std::string totalsLine(std::uint64_t files, std::uint64_t bytes);

// "        1 file(s) copied": the count right-aligned in 9 characters.
std::string copiedLine(std::uint64_t files);

// Exit statuses, for a person: the system never looks at them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCannotRun = 126;  // found, but the host refused to start it
inline constexpr int kExitNotFound = 127;

}  // namespace zebcmd
