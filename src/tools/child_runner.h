// ChildRunner: the seam between the system and the command interpreter.
//
// Every child command (runChildCommand, child_command.h) is started by the
// runner in force. The real runner starts the interpreter that COMSPEC
// names; a test puts a runner of its own in place with ScopedChildRunner to
// stand in for the interpreter, record the command lines, or make a child
// fail to start, without writing a script for COMSPEC.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/process.h"
#include "platform/dos/resident_program.h"

namespace zebscan {

// What a child command left behind once it ended.
struct ChildResult {
  int status = 0;      // its exit status
  std::string errors;  // its standard error, as written
};

class ChildRunner {
 public:
  virtual ~ChildRunner() = default;

  // Starts the interpreter with "/C" and `line`, `environment` ("NAME=value")
  // added to the child's, and waits for it to end. Its standard output goes
  // to `output` as it arrives. Raises 5 when the interpreter cannot be
  // found or started, 7 when it cannot be started for lack of memory.
  virtual ChildResult run(const std::string& line, const std::vector<std::string>& environment,
                          const dos::OutputSink& output) = 0;
};

// The interpreter of interpreterPath() (COMSPEC, read at every command),
// started through dos::runProgram with the tool directory in front of PATH.
// The bundled interpreter is kept resident for the run and each command
// forked from it (dos::ResidentProgram); ZEBSCAN_RESIDENT_INTERPRETER=0
// execs it for every command instead.
class InterpreterRunner final : public ChildRunner {
 public:
  InterpreterRunner();
  ~InterpreterRunner() override;
  ChildResult run(const std::string& line, const std::vector<std::string>& environment,
                  const dos::OutputSink& output) override;

 private:
  dos::ResidentProgram* residentFor(const std::string& program);

  std::unique_ptr<dos::ResidentProgram> resident_;
  bool residentTried_ = false;
};

// The runner in force: a test's, else the InterpreterRunner.
ChildRunner& childRunner();

// Puts `runner` in force for the life of the object; the runner in force
// before comes back at the end.
class ScopedChildRunner {
 public:
  explicit ScopedChildRunner(ChildRunner& runner);
  ~ScopedChildRunner();
  ScopedChildRunner(const ScopedChildRunner&) = delete;
  ScopedChildRunner& operator=(const ScopedChildRunner&) = delete;

 private:
  ChildRunner* previous_;
};

}  // namespace zebscan
