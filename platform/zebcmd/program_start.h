// Starting a program that is not a built-in: found on PATH and started in
// place of the interpreter, so that a command costs one process start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zebcmd/command_line.h"

namespace zebcmd {

// The host program that `commandWord` names, or nothing:
// - a word holding a backslash or a drive colon is a DOS path, resolved
//   through the drive map;
// - any other word is looked up in the host directories of `pathList`
//   (PATH's value; empty and relative entries are left out, so the current
//   directory is never searched), first as written, then in lower case.
// Only an executable regular file counts.
std::optional<std::string> findProgram(std::string_view commandWord, const char* pathList);

// The arguments a program named by `line` is given: the command word and
// then the line's arguments and switches in order ("/" put back in front
// of each switch), quotes removed.
std::vector<std::string> programArguments(const CommandLine& line);

// Replaces the interpreter with `program`, its arguments being the command
// word and then the line's arguments and switches in order ("/" put back
// in front of each switch), quotes removed. The process keeps its
// working directory, environment and (redirected) standard streams.
// Returns only when the host refuses to start it, with errno set.
void startProgram(const std::string& program, const CommandLine& line);

}  // namespace zebcmd
