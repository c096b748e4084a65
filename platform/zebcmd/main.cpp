// zebcmd /C LINE: the command interpreter that COMSPEC names.
// zebcmd --resident FD: the same, resident for a run (resident_program.h).
#include <cstdlib>
#include <cstring>

#include "platform/dos/path_resolver.h"
#include "platform/dos/resident_program.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/command_line.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/run_line.h"

namespace {

int interpret(int argc, char** argv) {
  const auto line = zebcmd::invocationLine(argc, argv);
  if (!line) {
    zebcmd::say("Usage: zebcmd /C LINE");
    return zebcmd::kExitFailed;
  }
  // One command: each directory is resolved once however many paths use it.
  const dos::ResolveCacheScope resolveOnce;
  return zebcmd::runLine(*line);
}

// The built-ins that only read and write files run in a resident
// interpreter itself; copy (which catches the stop signals for its
// temporary file) and programs get a process of their own.
bool runsInInterpreter(int argc, char** argv) {
  const auto line = zebcmd::invocationLine(argc, argv);
  if (!line) return false;
  try {
    const zebcmd::CommandLine command = zebcmd::parseCommandLine(*line);
    return !command.empty() && zebcmd::readsAndWritesOnly(command.commandWord());
  } catch (const zebcmd::SyntaxError&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], dos::kResidentSwitch) == 0) {
    return dos::serveAsResident(std::atoi(argv[2]), interpret, runsInInterpreter);
  }
  return interpret(argc, argv);
}
