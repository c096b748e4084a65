// A resident copy of a program: started once, it starts each child as a
// fork of itself instead of a new execve of the same file.
//
// A run starts its interpreter for every child command, about twenty times
// per archive; the exec and the C library's start-up (CPU feature probes
// that trap in a virtual machine, relocation, page faults) are about two
// thirds of a short command's cost. A fork of a small static process that
// has done nothing yet gives the command the same fresh state without
// them. The child gets what an exec'd one would: the arguments, the
// environment, the working directory, standard input empty, standard
// output and error as asked, the CPUs, the signal dispositions and mask
// the program would start with, no other descriptor.
//
// A command the program can run in its own process (an interpreter's
// built-in) may be run by the resident itself instead of a child, with
// the same descriptors, directory and environment, and its standard
// streams put back afterwards: a fork and an exit fewer per command. Only
// while every such request agrees on what the program keeps of its
// environment from one command to the next (the drive map).
//
// The resident serves one child at a time and ends when its socket closes,
// that is when the process that started it ends, also by SIGKILL. It
// ignores the stop signals itself (its child does not), so that a stop
// asked of the whole process group reaches the command as it would reach
// an exec'd one, and the run hears the command's own ending.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/dos/child_start.h"

namespace dos {

// The argument that makes a program serve as a resident: "PROGRAM
// --resident FD", FD its end of the socket.
inline constexpr const char* kResidentSwitch = "--resident";

class ResidentProgram {
 public:
  // Starts `program` as a resident and waits for it to be ready; nullptr
  // when it cannot start or does not answer (the caller then execs the
  // program for each child).
  static std::unique_ptr<ResidentProgram> start(const std::string& program);
  ~ResidentProgram();
  ResidentProgram(const ResidentProgram&) = delete;
  ResidentProgram& operator=(const ResidentProgram&) = delete;

  const std::string& program() const { return program_; }
  // False once the resident has gone (it is then never asked again).
  bool alive() const { return socket_ >= 0; }

  // Hands `start` (argv, envp, out, err, discardErrors; the program is the
  // resident's) to the resident, which forks the child. False when it
  // could not be handed over: nothing was started, and the caller starts
  // the child itself.
  bool begin(const ChildStart& start);

  // Waits for the child begun last to end. Its wait status (as waitpid
  // gives it); -errno when the fork failed. A resident that vanished
  // during the child counts as the child killed (SIGKILL).
  int finish();

 private:
  ResidentProgram(std::string program, int socket, pid_t pid);
  void lose();

  std::string program_;
  int socket_;
  pid_t pid_;
  bool pending_ = false;  // a child begun and not yet finished
};

// The resident's side: serves the requests arriving on `socket` until it
// closes, each child running `invocation` as the program's main would.
// With `here`, requests it says yes to are run by the resident itself (see
// above). Returns the resident's exit status.
using Invocation = int (*)(int argc, char** argv);
struct RunInResident {
  // Whether the request (its arguments; asked in its environment) may run here.
  bool (*test)(int argc, char** argv) = nullptr;
  // Runs it here: returns, never exits or replaces the process, and leaves
  // no descriptor of its own open.
  Invocation invocation = nullptr;
  // What of an environment the program keeps from one command run here to
  // the next; nullptr: all of it.
  std::string (*keptFrom)(char* const* envp) = nullptr;
};
int serveAsResident(int socket, Invocation invocation, const RunInResident* here = nullptr);

}  // namespace dos
