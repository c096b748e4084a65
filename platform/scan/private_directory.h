// The scan service's private directory: its socket and the engine's
// temporary files (libclamav's scratch directories, the service's own
// expansions), made new for each run with mode 0700.
//
// libclamav makes and removes a directory and often files for every file
// it scans; on a disk file system each of those is a metadata write and,
// with `discard`, a discard of the freed blocks. So, unless TMPDIR names a
// place (an absolute path, the operator's choice, comes first), the
// directory goes on a memory-backed file system when one is at hand: the user's runtime
// directory ($XDG_RUNTIME_DIR: a tmpfs of the user's own, mode 0700), else
// /dev/shm. Either is taken only when it is a real directory (not a
// symbolic link) on tmpfs or ramfs that no other user can write into, or
// that is sticky, so that nobody else can remove or rename what is made
// in it; and what is made there must then be a directory of this user,
// mode 0700. Without such a place, the directory goes below /tmp.
#pragma once

#include <string>
#include <vector>

namespace scan {

enum class BaseKind { kMemory, kDisk };

struct PrivateDirectoryBase {
  std::string path;
  BaseKind kind;
};

// Where a private directory may be made, best first: TMPDIR when set,
// the memory-backed candidates ($XDG_RUNTIME_DIR, /dev/shm) that pass the
// checks above, then /tmp.
std::vector<PrivateDirectoryBase> privateDirectoryBases();

// True when `base` is a memory-backed directory a private directory may be
// made in (the checks above).
bool isSafeMemoryBase(const std::string& base);

// Makes `zebscan-engine-XXXXXX` in the first base where that works and the
// socket's path (DIR/engine.sock) fits a socket address; "" with `reason`
// when none does.
std::string makePrivateDirectory(std::string& reason);

}  // namespace scan
