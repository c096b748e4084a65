#include "platform/zebcmd/run_line.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/dos/dos_error.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/command_line.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/program_residents.h"
#include "platform/zebcmd/program_start.h"
#include "platform/zebcmd/redirection.h"

namespace zebcmd {

namespace {

int runBuiltin(Builtin builtin, const CommandLine& line) {
  try {
    return builtin(line.operands());
  } catch (const ZebcmdUsageError& error) {
    say(error.what());
  } catch (const dos::DosError& error) {
    say(messageForCode(error.code()));
  }
  return kExitFailed;
}

int runProgram(const CommandLine& line) {
  const std::string word = line.commandWord();
  const std::optional<std::string> program = findProgram(word, std::getenv("PATH"));
  if (program && inResidentInterpreter()) {
    // The resident interpreter is never replaced: its program runs as a
    // child (of the program's own resident where it has one).
    if (const std::optional<int> status = runAsChild(*program, line)) return *status;
  } else if (program) {
    startProgram(*program, line);
  }
  // Not found, or found but refused by the host (not a valid executable).
  say("Bad command or file name");
  return program ? kExitCannotRun : kExitNotFound;
}

}  // namespace

int runLine(std::string_view text) {
  CommandLine line;
  try {
    line = parseCommandLine(text);
  } catch (const SyntaxError& error) {
    say(error.what());
    return kExitFailed;
  }
  // As on DOS, the files are opened before the command runs, so "> FILE"
  // makes FILE even when the command then fails.
  if (!applyRedirections(line)) return kExitFailed;
  if (line.empty()) return kExitOk;
  int status = kExitFailed;
  try {
    if (const Builtin builtin = findBuiltin(line.commandWord())) {
      status = runBuiltin(builtin, line);
    } else {
      status = runProgram(line);
    }
  } catch (const std::bad_alloc&) {
    say("Insufficient memory");
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    discardUnwrittenOutput(line);
    status = kExitFailed;
  }
  return status;
}

}  // namespace zebcmd
