// Running one command line: parse it, set up its redirections, then run
// the built-in it names or start the program it names in place of the
// interpreter.
#pragma once

#include <string_view>

namespace zebcmd {

// Runs `line` and returns the exit status (messages.h). Returns only when
// no program replaced the interpreter. Writes "Bad command or file name"
// when the command word names neither a built-in nor a program.
int runLine(std::string_view line);

}  // namespace zebcmd
