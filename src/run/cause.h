// The cause of a failure in a form a monitor can act on: the DOS error
// code and a short word for the situation that stays the same from release
// to release, beside the text for the operator. The events file carries
// it with every stop and every error (docs/operator.md, "The events
// file", has the table of words).
#pragma once

#include <string>

namespace zebscan {

struct Cause {
  int code = 0;      // the DOS error code; 0 when none applies (a stop signal)
  std::string word;  // "no-space", "config-missing", ...
};

// The word for a DOS error code alone: "no-space" for 61, "not-found" for
// 53, ...; "other" for a code outside the table.
std::string codeWord(int code);

// The cause of a failure with `code` and no situation of its own.
inline Cause causeOf(int code) { return {code, codeWord(code)}; }

}  // namespace zebscan
