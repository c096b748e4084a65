// Starting a program and waiting for it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class ResidentProgram;

// Receives the child's standard output as it arrives.
using OutputSink = std::function<void(std::string_view)>;

// Where a child's standard error goes.
enum class ChildErrors {
  kInherit,  // to this process's standard error
  kDiscard,  // to /dev/null (it would scribble over a live screen)
  kCapture,  // into ChildOptions::errorSink
};

// How a child is started beyond its program and arguments.
struct ChildOptions {
  ChildErrors errors = ChildErrors::kInherit;
  OutputSink errorSink;  // with ChildErrors::kCapture: the child's standard error
  // "NAME=value" entries added to (or replacing those of) the environment.
  std::vector<std::string> extraEnvironment;
  // A resident copy of the program to start the child from
  // (resident_program.h); the child is exec'd when it is null or gone.
  ResidentProgram* resident = nullptr;
};

// Starts the host program `program` with `args` (not including argv[0]),
// `extraPath` put in front of PATH when not empty, standard input empty
// (/dev/null), standard output captured into `sink`, and waits for it to
// end. Returns its exit status. Raises 7 when it cannot be started for lack
// of memory, 5 for any other reason. Uses vfork, never a plain fork
// (a resident copy forks itself).
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& extraPath, const OutputSink& sink,
               const ChildOptions& options = {});

// Writes `text` to this process's standard error as it stands (the
// operator's diagnostics); a failure to write is ignored.
void writeStandardError(std::string_view text);

// Whether standard output, standard error and standard input are
// terminals.
bool outputIsTerminal();
bool errorsAreTerminal();

// The first executable regular file called `name` along `extraPath` and
// then PATH, as a child started with `extraPath` would find it.
std::optional<std::string> findExecutable(std::string_view name, const std::string& extraPath);

// Directory of the running executable.
std::string executableDirectory();

// The regular file `relative` (as "share/doc/zebscan/examples/ruzuvi.cfg")
// of the install prefix the running executable is in (its bin/ directory's
// parent), as a normal path; none when there is no such file there (a
// build tree).
std::optional<std::string> installedFile(std::string_view relative);

}  // namespace dos
