#include "platform/zebcmd/program_residents.h"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/dos/child_start.h"
#include "platform/dos/resident_program.h"
#include "platform/zebcmd/program_start.h"

extern char** environ;

namespace zebcmd {

namespace {

bool gInResident = false;  // a command of the resident interpreter itself is running

std::string directoryOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// The host directory this interpreter's program lies in.
const std::string& ownDirectory() {
  static const std::string directory = [] {
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return got > 0 ? directoryOf(std::string(buffer, static_cast<std::size_t>(got)))
                   : std::string();
  }();
  return directory;
}

// The residents by program path; nullptr for a program that could not be
// kept resident (it is then started anew each time). Never destroyed with
// the statics: a command forked from this interpreter ends through exit
// and must leave them alone.
std::map<std::string, std::unique_ptr<dos::ResidentProgram>>& residents() {
  static auto* kept = new std::map<std::string, std::unique_ptr<dos::ResidentProgram>>();
  return *kept;
}

dos::ResidentProgram* residentOf(const std::string& program) {
  auto [slot, added] = residents().try_emplace(program);
  if (added) slot->second = dos::ResidentProgram::start(program);
  return slot->second && slot->second->alive() ? slot->second.get() : nullptr;
}

int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return 128 + (WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0);
}

}  // namespace

int runInResidentInterpreter(int (*interpret)(int argc, char** argv), int argc, char** argv) {
  struct Running {
    Running() { gInResident = true; }
    ~Running() { gInResident = false; }
  } running;
  return interpret(argc, argv);
}

bool inResidentInterpreter() { return gInResident; }

bool startsThroughResident(const std::string& program, const CommandLine& line) {
  if (line.input || ownDirectory().empty()) return false;
  // Asked for every command that names a program, of the same few
  // programs: each path is resolved once in the interpreter's life, as its
  // resident is started once.
  static auto* own = new std::map<std::string, bool>();
  auto [known, added] = own->try_emplace(program, false);
  if (added) {
    char* real = ::realpath(program.c_str(), nullptr);
    known->second = real != nullptr && directoryOf(real) == ownDirectory();
    std::free(real);
  }
  return known->second;
}

std::optional<int> runAsChild(const std::string& program, const CommandLine& line) {
  std::vector<std::string> arguments = programArguments(line);
  std::vector<char*> argv = dos::pointers(arguments);
  dos::ChildStart start;
  start.program = program.c_str();
  start.argv = argv.data();
  start.envp = environ;
  start.out = STDOUT_FILENO;
  start.err = STDERR_FILENO;
  std::fflush(stdout);
  std::fflush(stderr);

  if (startsThroughResident(program, line)) {
    dos::ResidentProgram* resident = residentOf(program);
    if (resident != nullptr && resident->begin(start)) {
      const int status = resident->finish();
      if (status >= 0) return exitStatusOf(status);
    }
  }
  // Not a program of ours, no resident, or one that could not fork: a
  // child started anew.
  const pid_t pid = dos::startChild(start);
  if (pid < 0) {
    errno = start.error;
    return std::nullopt;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exitStatusOf(status);
}

void endProgramResidents() { residents().clear(); }

}  // namespace zebcmd
