// The operator pause after a possible infection: a keyboard entry that is
// read as a number and thrown away, so that the operator has seen the
// warning before the archive is moved.
//
// The console prompts with "? " and echoes the entry. An empty entry, one
// of blanks only, or a single number is accepted. Anything else (letters,
// a comma, characters after the number) gets "Redo from start" on a line
// of its own and a new prompt; a number beyond the range of a
// single-precision value gets "Overflow" first. The end of the input
// counts as an empty entry, so a run with nobody at the keyboard goes on.
#pragma once

#include <string_view>

namespace zebscan {

enum class PauseEntry {
  kAccepted,  // ends the pause
  kRejected,  // "Redo from start"
  kOverflow,  // "Overflow", then "Redo from start"
};

// What the console makes of one keyboard entry.
PauseEntry judgePauseEntry(std::string_view entry);

// Prompts and reads entries until one is accepted.
void waitForOperator();

}  // namespace zebscan
