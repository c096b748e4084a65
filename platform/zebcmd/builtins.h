// The built-in commands: dir, del (alias erase), copy and sort.
//
// Each takes the tokens after its command word and returns the exit
// status. Messages go to standard output (see messages.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zebcmd/command_line.h"

namespace zebcmd {

using Operands = std::vector<Token>;
using Builtin = int (*)(const Operands&);

// A built-in refuses its operands: an unknown switch ("Invalid switch -
// /X"), a missing or extra parameter. `what()` is the message.
class ZebcmdUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in named by `commandWord` (ASCII letter case ignored), or
// nullptr when the word names none.
Builtin findBuiltin(std::string_view commandWord);

// Whether the built-in named by `commandWord` only reads and writes files
// and its standard streams (dir, del, sort): nothing of it outlives the
// command, so a resident interpreter may run it in its own process.
bool readsAndWritesOnly(std::string_view commandWord);

int runDir(const Operands& operands);
int runDel(const Operands& operands);
int runCopy(const Operands& operands);
int runSort(const Operands& operands);

// Helpers for reading operands.
// The arguments (not the switches), in order.
std::vector<Word> argumentsOf(const Operands& operands);
// The switch text in ASCII lower case, without its "/".
std::string switchName(const Token& token);
// Raises ZebcmdUsageError("Invalid switch - /X").
[[noreturn]] void rejectSwitch(const Token& token);
// Raises ZebcmdUsageError("Required parameter missing") when `arguments` has
// fewer than `least`, ZebcmdUsageError("Too many parameters - X") when more
// than `most`.
void requireArgumentCount(const std::vector<Word>& arguments, std::size_t least, std::size_t most);

}  // namespace zebcmd
