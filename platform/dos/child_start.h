// What a child needs to start: shared by the two ways of starting one
// (process.cpp: vfork and execve; resident_program.cpp: a fork of a
// resident copy of the program).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dos {

struct ChildStart {
  const char* program = nullptr;
  char** argv = nullptr;  // argv[0] is the program
  char** envp = nullptr;
  int out = -1;                // becomes standard output
  int err = -1;                // becomes standard error, unless -1 (then this process's)
  bool discardErrors = false;  // standard error to /dev/null
  int passed = -1;             // becomes descriptor 3, unless -1
  volatile int error = 0;      // set by a child that could not exec
};

// The texts as an argv or envp list, ending in nullptr; valid while
// `texts` is unchanged.
inline std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Starts the child with vfork and execve: standard input /dev/null, the
// descriptors above in place, the stop signals this system catches at their
// default action, the signal mask as here. Returns the pid, or -1 with
// `start.error` set.
pid_t startChild(ChildStart& start);

}  // namespace dos
