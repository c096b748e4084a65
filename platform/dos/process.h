// Starting a program and waiting for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Receives the child's standard output as it arrives.
using OutputSink = std::function<void(std::string_view)>;

// Where a child's standard error goes.
enum class ChildErrors {
  kInherit,  // to this process's standard error
  kDiscard,  // to /dev/null (it would scribble over a live screen)
};

// Starts the host program `program` with `args` (not including argv[0]),
// `extraPath` put in front of PATH when not empty, standard input empty
// (/dev/null), standard output captured into `sink`, and waits for it to
// end. Returns its exit status. Raises 7 when it cannot be started for lack
// of memory, 5 for any other reason. Uses posix_spawn, never a plain fork.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& extraPath, const OutputSink& sink,
               ChildErrors errors = ChildErrors::kInherit);

// Directory of the running executable.
std::string executableDirectory();

}  // namespace dos
