// sort [/r]: a filter from standard input to standard output in the order
// of sort_lines.h; /r reverses it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/sort_lines.h"

namespace zebcmd {

namespace {

// All of standard input; false when reading fails.
bool readAll(std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // Nothing after a Ctrl-Z counts, so there is no need to read on.
    if (text.find('\x1a', text.size() - static_cast<std::size_t>(got)) != std::string::npos) {
      return true;
    }
  }
}

}  // namespace

int runSort(const Operands& operands) {
  SortDirection direction = SortDirection::kAscending;
  for (const Token& token : operands) {
    if (token.kind == TokenKind::kArgument) {
      throw ZebcmdUsageError("Invalid parameter - " + token.word.text);
    }
    if (switchName(token) != "r") rejectSwitch(token);
    direction = SortDirection::kDescending;
  }
  std::string input;
  if (!readAll(input)) {
    say("Read error");
    return kExitFailed;
  }
  const std::string output = sortLines(input, direction);
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
      std::fflush(stdout) != 0) {
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace zebcmd
