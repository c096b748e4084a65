// The programs of the interpreter's own directory (the archiver and the
// scanner) kept resident by a resident interpreter: each command that
// names one is a fork of its resident instead of a new execve, about a
// millisecond less per command in a virtual machine (see
// resident_program.h for what a forked child gets).
#pragma once

#include <optional>
#include <string>

#include "platform/zebcmd/command_line.h"

namespace zebcmd {

// Runs `line` as a command of the resident interpreter itself (main's
// in-resident invocation): while it runs, programs are started as
// children, never in place of the interpreter.
int runInResidentInterpreter(int (*interpret)(int argc, char** argv), int argc, char** argv);

// Whether a command of the resident interpreter itself is running.
bool inResidentInterpreter();

// Whether `line`, naming `program`, is started through a resident of its
// own: a command of the resident interpreter, `program` lies in the
// interpreter's own directory and standard input is not redirected (a
// forked program starts with it empty).
bool startsThroughResident(const std::string& program, const CommandLine& line);

// Runs `line` as a child of this process: through the resident of
// `program` when startsThroughResident says so (started on first use),
// else (or when it cannot be) as a child started anew; with this
// process's standard streams, and waits for it. The exit status the
// program ended with, or 128 + N after signal N, as the interpreter's own
// status would be had the program replaced it; nullopt, errno set, when
// the host refused to start it.
std::optional<int> runAsChild(const std::string& program, const CommandLine& line);

// Ends the programs' residents and waits for them.
void endProgramResidents();

}  // namespace zebcmd
