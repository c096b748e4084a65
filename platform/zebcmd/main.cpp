// zebcmd /C LINE: the command interpreter that COMSPEC names.
// zebcmd --resident FD: the same, resident for a run (resident_program.h).
#include <cstdlib>
#include <cstring>

#include "platform/dos/path_resolver.h"
#include "platform/dos/resident_program.h"
#include "platform/zebcmd/builtins.h"
#include "platform/zebcmd/command_line.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/program_residents.h"
#include "platform/zebcmd/program_start.h"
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

// A resident interpreter runs itself the built-ins that only read and
// write files and the commands it hands to a program's resident; copy
// (which catches the stop signals for its temporary file) and other
// programs get a process of their own.
bool runsInInterpreter(int argc, char** argv) {
  const auto line = zebcmd::invocationLine(argc, argv);
  if (!line) return false;
  try {
    const zebcmd::CommandLine command = zebcmd::parseCommandLine(*line);
    if (command.empty()) return false;
    const std::string word = command.commandWord();
    if (zebcmd::findBuiltin(word) != nullptr) return zebcmd::readsAndWritesOnly(word);
    const std::optional<std::string> program = zebcmd::findProgram(word, std::getenv("PATH"));
    return program && zebcmd::startsThroughResident(*program, command);
  } catch (const zebcmd::SyntaxError&) {
    return false;
  }
}

int interpretInResident(int argc, char** argv) {
  return zebcmd::runInResidentInterpreter(interpret, argc, argv);
}

// What a command keeps of its environment for the next: the drive map.
std::string driveMapPart(char* const* envp) {
  std::string part;
  for (; *envp != nullptr; ++envp) {
    if (std::strncmp(*envp, "ZEBSCAN_DRIVE_", 14) == 0) part.append(*envp).push_back('\0');
  }
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], dos::kResidentSwitch) == 0) {
    const dos::RunInResident here{runsInInterpreter, interpretInResident, driveMapPart};
    const int status = dos::serveAsResident(std::atoi(argv[2]), interpret, &here);
    zebcmd::endProgramResidents();
    return status;
  }
  return interpret(argc, argv);
}
