// zebcmd /C LINE: the command interpreter that COMSPEC names.
#include "platform/dos/path_resolver.h"
#include "platform/zebcmd/command_line.h"
#include "platform/zebcmd/messages.h"
#include "platform/zebcmd/run_line.h"

int main(int argc, char** argv) {
  const auto line = zebcmd::invocationLine(argc, argv);
  if (!line) {
    zebcmd::say("Usage: zebcmd /C LINE");
    return zebcmd::kExitFailed;
  }
  // One command: each directory is resolved once however many paths use it.
  const dos::ResolveCacheScope resolveOnce;
  return zebcmd::runLine(*line);
}
