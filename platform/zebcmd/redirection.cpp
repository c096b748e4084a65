#include "platform/zebcmd/redirection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"
#include "platform/zebcmd/messages.h"

namespace zebcmd {

namespace {

// Takes the lock that the platform's file services take for the same use
// (shared for reading, exclusive for writing), so that a file another
// process has open is left alone; the lock stays with the descriptor
// across the start of a program. Closes `fd` and gives -1 when the file is
// locked elsewhere.
int lockOrClose(int fd, int lock) {
  if (fd >= 0 && ::flock(fd, lock | LOCK_NB) != 0) {
    dos::hostClose(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool isNull(const Redirection& redirection) {
  return dos::isNullDevice(dos::lastComponent(redirection.target.text));
}

namespace {

// Opens a regular file without blocking and without following a link,
// then turns blocking back on: a FIFO, device or socket under the name is
// refused at once. -1 when it is not a regular file or cannot be opened.
int openRegular(const std::string& path, int flags) {
  const int fd = dos::hostOpen(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
  struct stat info {};
  if (fd >= 0 && (dos::hostFstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    dos::hostClose(fd);
    return -1;
  }
  return fd;
}

// The descriptor for "< FILE", or -1 after saying why not.
int openInput(const Redirection& redirection) {
  if (isNull(redirection)) return dos::hostOpen("/dev/null", O_RDONLY | O_CLOEXEC);
  int fd = -1;
  try {
    const dos::HostPath host = dos::resolvePath(redirection.target.text);
    if (host.exists && S_ISREG(host.mode)) {
      fd = lockOrClose(openRegular(host.path, O_RDONLY), LOCK_SH);
    }
  } catch (const dos::DosError&) {
  }
  if (fd < 0) say("File not found");
  return fd;
}

// The descriptor for "> FILE" or ">> FILE", or -1 after saying why not.
int openOutput(const Redirection& redirection) {
  if (isNull(redirection)) return dos::hostOpen("/dev/null", O_WRONLY | O_CLOEXEC);
  int fd = -1;
  try {
    const dos::HostPath host = dos::resolvePath(redirection.target.text);
    // Only a regular file or a new name; read-only means no owner write
    // permission, also for root.
    const bool usable = !host.exists || (S_ISREG(host.mode) && (host.mode & S_IWUSR) != 0);
    if (usable) {
      fd = lockOrClose(
          openRegular(host.path, O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : 0)),
          LOCK_EX);
      // Emptied only once the lock is held, so a file in use is never cut.
      if (fd >= 0 && !redirection.append && dos::emptyOpenFile(fd) != 0) {
        dos::hostClose(fd);
        fd = -1;
      }
    }
  } catch (const dos::DosError&) {
  }
  if (fd < 0) say("File creation error");
  return fd;
}

// Puts `fd` in place of `target` (not close-on-exec there).
bool install(int fd, int target) {
  const bool ok = ::dup2(fd, target) >= 0;
  dos::hostClose(fd);
  return ok;
}

}  // namespace

bool applyRedirections(const CommandLine& line) {
  int input = -1;
  if (line.input) {
    input = openInput(*line.input);
    if (input < 0) return false;
  }
  int output = -1;
  if (line.output) {
    output = openOutput(*line.output);
    if (output < 0) {
      if (input >= 0) dos::hostClose(input);
      return false;
    }
  }
  std::fflush(stdout);
  bool ok = true;
  if (input >= 0) ok = install(input, STDIN_FILENO) && ok;
  if (output >= 0) ok = install(output, STDOUT_FILENO) && ok;
  if (!ok) say("File creation error");
  return ok;
}

void discardUnwrittenOutput(const CommandLine& line) {
  if (!line.output || isNull(*line.output)) return;
  const std::string& name = line.output->target.text;
  try {
    const dos::HostPath host = dos::resolvePath(name);
    if (host.exists && S_ISREG(host.mode)) dos::hostUnlink(host.path.c_str());
  } catch (const dos::DosError&) {
  }
  const std::string text =
      "zebcmd: " + name + " could not be written in full (disk full?) and was removed\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace zebcmd
