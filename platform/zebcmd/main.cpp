// zebcmd /C LINE: the command interpreter that COMSPEC names.
// zebcmd --resident FD: the same, resident for a run (resident_program.h).
#include <cstdlib>
#include <cstring>

#include "platform/dos/path_resolver.h"
#include "platform/dos/resident_program.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], dos::kResidentSwitch) == 0) {
    return dos::serveAsResident(std::atoi(argv[2]), interpret);
  }
  return interpret(argc, argv);
}
