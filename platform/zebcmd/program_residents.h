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

// Marks this process as a resident interpreter (main does, before it
// serves): only such a one keeps programs resident.
void serveAsResidentInterpreter();

// Whether `line`, naming `program`, is started through a resident of
// its own: this is a resident interpreter, `program` lies in the
// interpreter's own directory and standard input is not redirected (a
// forked program starts with it empty).
bool startsThroughResident(const std::string& program, const CommandLine& line);

// Runs `line` through the resident of `program` (started on first use;
// when it cannot be, as a child started anew), with this process's
// standard output and error, and waits for it. The exit status the
// program ended with, or 128 + N after signal N, as the interpreter's
// own status would be had the program replaced it; nullopt, errno set,
// when the host refused to start it.
std::optional<int> runThroughResident(const std::string& program, const CommandLine& line);

// Ends the programs' residents and waits for them.
void endProgramResidents();

}  // namespace zebcmd
