#include "platform/dos/upload_pin.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "platform/dos/dos_error.h"
#include "platform/dos/hex_text.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// Closes a descriptor at the end of a scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) hostClose(fd);
  }
};

// The access mode of descriptor `fd` of process `pid` (O_RDONLY, O_WRONLY
// or O_RDWR), from the "flags:" line of its fdinfo; -1 when unknown.
int accessMode(std::string_view pid, std::string_view fd) {
  std::ifstream info("/proc/" + std::string(pid) + "/fdinfo/" + std::string(fd));
  for (std::string line; std::getline(info, line);) {
    if (!line.starts_with("flags:")) continue;
    const std::size_t start = line.find_first_not_of(" \t", 6);
    if (start == std::string::npos) return -1;
    unsigned flags = 0;
    const auto [end, error] =
        std::from_chars(line.data() + start, line.data() + line.size(), flags, 8);
    (void)end;
    return error == std::errc() ? static_cast<int>(flags & O_ACCMODE) : -1;
  }
  return -1;
}

bool isNumber(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

bool unchangedWhileRead(const struct stat& before, const struct stat& after) {
  return after.st_size == before.st_size &&
         nanoseconds(after.st_mtim) == nanoseconds(before.st_mtim) &&
         nanoseconds(after.st_ctim) == nanoseconds(before.st_ctim);
}

std::string sha256OfDescriptor(int fd) {
  sha256_ctx context;
  sha256_init(&context);
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t got = hostRead(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwHostError(errno, HostOp::kRead);
    if (got == 0) break;
    sha256_update(&context, static_cast<size_t>(got), buffer);
  }
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return hexText(digest, sizeof digest);
}

UploadPin pinUpload(std::string_view dosPath) {
  const HostPath host = resolvePath(dosPath);
  if (!host.exists || host.nullDevice) throw DosError(kFileNotFound);
  Descriptor file{hostOpen(host.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throwHostError(errno, HostOp::kOpen, host.path);
  struct stat before;
  if (hostFstat(file.fd, &before) != 0) throwHostError(errno, HostOp::kRead, host.path);
  if (!S_ISREG(before.st_mode)) {
    throw DosError(kPathFileAccessError, host.path + " is not a regular file");
  }
  UploadPin pin;
  pin.sha256 = sha256OfDescriptor(file.fd);
  struct stat after;
  if (hostFstat(file.fd, &after) != 0) throwHostError(errno, HostOp::kRead, host.path);
  if (!unchangedWhileRead(before, after)) {
    throw DosError(kChangedWhileRead, host.path + " changed while it was read");
  }
  pin.file = fileIdOf(after);
  pin.size = static_cast<std::uint64_t>(after.st_size);
  pin.modifiedNs = nanoseconds(after.st_mtim);
  pin.changedNs = nanoseconds(after.st_ctim);
  pin.hostPath = host.path;
  return pin;
}

namespace {

// The kernel's own answer: a read lease is refused (EAGAIN) while anyone
// holds the file open for writing. It is taken and given back at once. A
// writer opening meanwhile breaks it, and the kernel tells the lease's
// holder with a signal, SIGIO unless another is set, whose default action
// ends the process: an uploader opening files in a loop could end the
// run. So the break is told with SIGURG, which by default is ignored.
// Nothing when the lease cannot be asked for (a file of another user
// without CAP_LEASE, a file system without leases).
std::optional<bool> leaseSaysHeld(const UploadPin& pin) {
  const Descriptor file{
      hostOpen(pin.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || hostFstat(file.fd, &st) != 0 || fileIdOf(st) != pin.file) {
    return std::nullopt;
  }
  if (::fcntl(file.fd, F_SETSIG, SIGURG) != 0) return std::nullopt;
  if (::fcntl(file.fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(file.fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  if (errno == EAGAIN) return true;
  return std::nullopt;
}

}  // namespace

bool writersInProc(const UploadPin& pin) {
  DIR* proc = hostOpendir("/proc");
  if (proc == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool held = false;
  while (!held) {
    const dirent* process = hostReaddir(proc);
    if (process == nullptr) break;
    if (!isNumber(process->d_name) || self == process->d_name) continue;
    const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
    DIR* fds = hostOpendir(fdDir.c_str());
    if (fds == nullptr) continue;  // gone, or not ours to look at
    while (!held) {
      const dirent* fd = hostReaddir(fds);
      if (fd == nullptr) break;
      if (!isNumber(fd->d_name)) continue;
      struct stat st;
      if (hostFstatat(::dirfd(fds), fd->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      if (fileIdOf(st) != pin.file) continue;
      const int mode = accessMode(process->d_name, fd->d_name);
      held = mode == O_WRONLY || mode == O_RDWR;
    }
    hostClosedir(fds);
  }
  hostClosedir(proc);
  return held;
}

bool heldOpenForWriting(const UploadPin& pin) {
  if (const std::optional<bool> held = leaseSaysHeld(pin)) return *held;
  return writersInProc(pin);
}

}  // namespace dos
