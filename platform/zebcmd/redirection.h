// The "<" and ">" redirections of a command line.
#pragma once

#include "platform/zebcmd/command_line.h"

namespace zebcmd {

// Opens the line's redirection files and puts them in place of standard
// input and output, for the built-in that runs next and for a program that
// replaces the interpreter. "NUL" (any letter case, any extension) is the
// null device. "> FILE" makes the file or empties it (a new file takes
// the name as written), ">> FILE" appends to it, "< FILE" needs an
// existing file. Only regular files are opened, never blocking and never
// through a symbolic link: a link, FIFO, socket or device under the name is
// refused at once, as a missing input or an output that cannot be made.
//
// Returns false when a file cannot be opened, with the message on the
// original standard output: "File not found" (input missing), "File
// creation error" (output: the directory is missing, the name is a
// directory or a read-only file, access is refused, or another process
// holds the file locked). Nothing is redirected then.
bool applyRedirections(const CommandLine& line);

// Whether `redirection` names the null device.
bool isNull(const Redirection& redirection);

// After a built-in command whose output could not be written in full: the
// redirection's target file, which holds only part of what it should, is
// removed, so that no reader takes a cut list for a whole one, and standard
// error says so.
void discardUnwrittenOutput(const CommandLine& line);

}  // namespace zebcmd
