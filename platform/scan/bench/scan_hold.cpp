// scan-hold COMMAND [ARG...]: starts a run's scan engine as the system
// does (run_engine.h), runs COMMAND with the environment that reaches it,
// then stops the engine. Exits with COMMAND's status, or 2 with the
// reason on standard error when the engine cannot start. For benchmarks
// and tests: it lets a shell script time many scans against one engine.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/scan/run_engine.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan-hold COMMAND [ARG...]\n");
    return 2;
  }
  std::string reason;
  std::unique_ptr<scan::RunEngine> engine = scan::RunEngine::start(reason);
  if (!engine) {
    std::fprintf(stderr, "scan-hold: %s\n", reason.c_str());
    return 2;
  }
  std::fprintf(stderr, "scan-hold: %s\n", engine->description().c_str());
  for (const std::string& detail : engine->details()) {
    std::fprintf(stderr, "scan-hold: %s\n", detail.c_str());
  }
  for (const std::string& warning : engine->warnings()) {
    std::fprintf(stderr, "scan-hold: warning: %s\n", warning.c_str());
  }
  pid_t child;
  const int rc = posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ);
  if (rc != 0) {
    std::fprintf(stderr, "scan-hold: cannot start %s: %s\n", argv[1], std::strerror(rc));
    return 2;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
