// pkunzip: tests, lists and extracts ZIP archives for the system
// (command_line.h for its command lines).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/path_resolver.h"
#include "platform/dos/resident_program.h"
#include "platform/pkunzip/command_line.h"

namespace {

// The archive is a DOS path; the drive map turns it into a host path.
pkunzip::ArchiveArgument resolveArchive(const std::string& dosPath) {
  pkunzip::ArchiveArgument archive;
  archive.dosName = dosPath;
  try {
    const dos::HostPath host = dos::resolvePath(dosPath);
    if (host.exists) {
      archive.hostPath = host.path;
    } else {
      archive.lookupProblem =
          pkunzip::error(pkunzip::Code::kNotFound, -1, dosPath, "archive not found");
    }
  } catch (const dos::DosError& e) {
    const bool missing = e.code() == dos::kPathNotFound || e.code() == dos::kFileNotFound;
    archive.lookupProblem = pkunzip::error(
        missing ? pkunzip::Code::kNotFound : pkunzip::Code::kUnreadable, -1, dosPath,
        missing ? "archive not found"
                : "archive path cannot be resolved (DOS error " + std::to_string(e.code()) + ")");
  }
  return archive;
}

int runCommand(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return pkunzip::runPkunzip(arguments, resolveArchive, stdout);
}

}  // namespace

// pkunzip --resident FD: kept resident by the interpreter of a run
// (resident_program.h), each command a fork of it.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], dos::kResidentSwitch) == 0) {
    return dos::serveAsResident(std::atoi(argv[2]), runCommand);
  }
  return runCommand(argc, argv);
}
