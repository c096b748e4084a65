#include "platform/scan/thread_scratch.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace scan {
namespace {

// The thread's own directory, removed when the thread ends.
struct Scratch {
  std::string parent;
  std::string path;

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { removeDirectory(path); }

  static void removeDirectory(const std::string& directory) {
    if (directory.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }
};

Scratch& scratch() {
  thread_local Scratch own;
  return own;
}

}  // namespace

std::string enterThreadScratch(const std::string& parent) {
  Scratch& own = scratch();
  if (!own.path.empty() && own.parent == parent) return "";
  // Found from the working directory, a relative parent would move with it.
  if (parent.empty() || parent.front() != '/') {
    return "the scratch directories' parent is not an absolute path: " + parent;
  }
  // A working directory of the thread's own; the process's and the other
  // threads' stay as they are. Unsharing again is a no-op.
  if (unshare(CLONE_FS) != 0) {
    return std::string("cannot give the scanning thread a directory of its own: unshare: ") +
           std::strerror(errno);
  }
  std::string path = parent + "/worker-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    return "cannot make a scratch directory in " + parent + ": " + std::strerror(errno);
  }
  if (chdir(path.c_str()) != 0) {
    const std::string why =
        "cannot enter the scratch directory " + path + ": " + std::strerror(errno);
    Scratch::removeDirectory(path);
    return why;
  }
  Scratch::removeDirectory(own.path);
  own.parent = parent;
  own.path = std::move(path);
  return "";
}

const std::string& threadScratch() { return scratch().path; }

}  // namespace scan
