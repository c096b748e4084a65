#include "src/tools/child_runner.h"

#include <cstdlib>
#include <cstring>

#include "src/run/run_error.h"
#include "src/tools/child_command.h"

namespace zebscan {
namespace {

ChildRunner* inForce = nullptr;

}  // namespace

InterpreterRunner::InterpreterRunner() = default;
InterpreterRunner::~InterpreterRunner() = default;

// Only the bundled interpreter knows how to be resident; another COMSPEC is
// exec'd for every command.
dos::ResidentProgram* InterpreterRunner::residentFor(const std::string& program) {
  if (program != bundledInterpreterPath()) return nullptr;
  if (!residentTried_) {
    residentTried_ = true;
    const char* wanted = std::getenv("ZEBSCAN_RESIDENT_INTERPRETER");
    if (wanted == nullptr || std::strcmp(wanted, "0") != 0) {
      resident_ = dos::ResidentProgram::start(program);
    }
  }
  return resident_ != nullptr && resident_->alive() ? resident_.get() : nullptr;
}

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
  dos::ChildOptions options{dos::ChildErrors::kCapture,
                            [&](std::string_view text) { result.errors.append(text); }, environment,
                            residentFor(program)};
  result.status = dos::runProgram(program, {"/C", line}, toolDirectory(), output, options);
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
