#include "src/tools/child_runner.h"

#include "src/run/run_error.h"
#include "src/tools/child_command.h"

namespace zebscan {
namespace {

ChildRunner* inForce = nullptr;

}  // namespace

ChildResult InterpreterRunner::run(const std::string& line,
                                   const std::vector<std::string>& environment,
                                   const dos::OutputSink& output) {
  std::string program;
  try {
    program = interpreterPath();
  } catch (const dos::DosError& error) {
    throw RunError(dos::kIllegalFunctionCall,
                   "the command interpreter cannot be found: " + error.detail());
  }
  ChildResult result;
  result.status =
      dos::runProgram(program, {"/C", line}, toolDirectory(), output,
                      {dos::ChildErrors::kCapture,
                       [&](std::string_view text) { result.errors.append(text); }, environment});
  return result;
}

ChildRunner& childRunner() {
  static InterpreterRunner interpreter;
  return inForce != nullptr ? *inForce : interpreter;
}

ScopedChildRunner::ScopedChildRunner(ChildRunner& runner) : previous_(inForce) {
  inForce = &runner;
}

ScopedChildRunner::~ScopedChildRunner() { inForce = previous_; }

}  // namespace zebscan
