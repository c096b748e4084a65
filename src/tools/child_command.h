// Child commands: every listing, sort, copy, delete, test, extraction and
// scan runs as one command line passed to the command interpreter named by
// COMSPEC, which performs the "<" and ">" redirections. The interpreter is
// started by the child runner in force (child_runner.h), which a test may
// replace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zebscan {

// The longest command line the interpreter takes.
inline constexpr std::size_t kMaxCommandLine = 124;

// Starts the interpreter with "/C " and `line` and waits for it to end;
// its exit status is never looked at. Output that is not redirected goes to
// the screen at the cursor, and the console carries on from where it ends.
// Raises 5 for a line over 124 characters (nothing is started) or an
// interpreter that cannot be started, 7 when that is for lack of memory.
void runChildCommand(const std::string& line);
// The same, with `environment` ("NAME=value" entries) added to the child's.
void runChildCommand(const std::string& line, const std::vector<std::string>& environment);

// `value` as it must stand in a command line to stay one literal argument:
// unchanged when it holds no character the interpreter treats specially,
// otherwise in double quotes with each double quote inside doubled.
std::string quoted(std::string_view value);

// The host path of the interpreter: COMSPEC (a host path when it begins
// with "/", else a DOS path), "\COMMAND.COM" on the current drive when
// COMSPEC is unset and that file exists, the bundled zebcmd otherwise.
std::string interpreterPath();

// The directory of the bundled programs, put in front of PATH for every
// child: ../libexec/zebscan beside the running executable.
std::string toolDirectory();

// The interpreter bundled in the tool directory: interpreterPath() when
// nothing else is named.
std::string bundledInterpreterPath();

}  // namespace zebscan
