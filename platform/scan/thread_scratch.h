// A working directory of the calling thread's own, for libclamav's
// scratch directories (clamav_engine.h).
//
// libclamav makes a directory for every scan, and for much of what it
// takes out of a file, in the engine's temporary directory, and removes it
// afterwards. Making and removing entries of one directory takes that
// directory's lock, so threads scanning side by side in one shared
// directory spend more time waiting for it than matching signatures. The
// temporary directory is a setting of the one engine all threads share;
// set to a relative path, it is found from the working directory of
// whichever thread scans. Each thread that enters its own scratch works
// below its own directory, and no two threads ever share one.
#pragma once

#include <string>

namespace scan {

// Gives the calling thread a working directory of its own (its file
// system context unshared from the process's, unshare(CLONE_FS)): a new
// directory of mode 0700 below `parent` (an absolute path), made on the thread's first call
// and removed, with anything in it, when the thread ends. Later calls with
// the same `parent` keep it; another `parent` gets a new one. Returns ""
// or why the thread has none; the thread's working directory is then
// what it was, and nothing must be made relative to it.
std::string enterThreadScratch(const std::string& parent);

// The calling thread's scratch directory, "" when it has none.
const std::string& threadScratch();

}  // namespace scan
