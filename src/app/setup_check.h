// The setup check: what must hold before a run touches any archive.
//
// The configuration guards keep the run from destroying what it is meant
// to protect: the cleanup empties the work directory \RUZUVI\TEMPDIR, so
// no configured directory may lie inside it, and the quarantine move
// deletes from the target directory, so quarantine must be elsewhere.
#pragma once

#include <string>

#include "src/run/run.h"

namespace zebscan {

// The configuration guards. Raises RunError with a plain-words detail
// (saying which setting to change) when the target directory is missing,
// not a directory or not writable; when the target directory, the
// quarantine directory or the run log lies inside the work directory; when
// the target and quarantine directories are one; or when the target
// directory's path is so long that a command line for a 40-character
// archive name would pass 124 characters.
void checkConfiguration(const RunState& state);

// That the work directory \RUZUVI\TEMPDIR is missing or a directory.
// With `clear` (only a run that holds the home's run log: no other run
// uses the work directory then), a symbolic link there (the link itself)
// or an empty file is removed. Returns a note on what was, or without
// `clear` would be, removed; empty when nothing. Raises RunError (75)
// naming what to remove when anything else stands there, since every
// archive's extraction would fail in it and count as possibly infected.
std::string checkWorkDirectory(bool clear);

// That the command interpreter, the archiver and the scanner exist and
// start. Raises RunError (53 missing, 5 not starting) with a detail.
void checkTools();

}  // namespace zebscan
