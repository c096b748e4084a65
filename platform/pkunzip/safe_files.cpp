#include "platform/pkunzip/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/host_io.h"

namespace pkunzip {

Descriptor::~Descriptor() {
  if (fd_ >= 0) dos::hostClose(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) dos::hostClose(fd_);
    fd_ = other.release();
  }
  return *this;
}

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The owner must keep full rights whatever the umask, or the cleanup
// could not delete what the extraction made.
void ensureOwnerRights(int fd, mode_t wanted) {
  struct stat st {};
  if (dos::hostFstat(fd, &st) == 0 && (st.st_mode & wanted) != wanted) {
    ::fchmod(fd, (st.st_mode & 07777) | wanted);
  }
}

// Opens one directory part below `parent`, making it when missing.
int openPart(int parent, const std::string& part, std::string& why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = dos::hostOpenat(parent, part.c_str(), kDirectoryFlags);
    if (fd >= 0) return fd;
    const int err = errno;
    if (err == ENOENT) {
      if (dos::hostMkdirat(parent, part.c_str(), 0755) == 0) {
        const int made = dos::hostOpenat(parent, part.c_str(), kDirectoryFlags);
        if (made >= 0) ensureOwnerRights(made, S_IRWXU);
        if (made >= 0) return made;
      } else if (errno != EEXIST) {
        why = reason("cannot make directory " + part, errno);
        return -1;
      }
      continue;  // made meanwhile by another thread
    }
    struct stat st {};
    if ((err == ELOOP || err == ENOTDIR) &&
        dos::hostFstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      // A link where a directory belongs: remove the link, never follow it.
      dos::hostUnlinkat(parent, part.c_str(), 0);
      continue;
    }
    why = err == ENOTDIR || err == ELOOP ? part + " is a file, not a directory"
                                         : reason("cannot open directory " + part, err);
    return -1;
  }
  why = "directory " + part + " keeps changing";
  return -1;
}

}  // namespace

Descriptor openDirectoryBelow(int root, const std::vector<std::string>& parts, size_t count,
                              std::string& why) {
  Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current) {
    why = reason("cannot open the current directory", errno);
    return Descriptor();
  }
  for (size_t i = 0; i < count; ++i) {
    Descriptor next(openPart(current.get(), parts[i], why));
    if (!next) return Descriptor();
    current = std::move(next);
  }
  return current;
}

Descriptor createFileIn(int directory, const std::string& name, std::string& why) {
  // The exclusive create comes first: in a fresh work directory the name
  // is almost always free, and a removal tried before every create would
  // cost one more directory lookup per entry for nothing.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = dos::hostOpenat(directory, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ensureOwnerRights(fd, S_IRUSR | S_IWUSR);
      return Descriptor(fd);
    }
    if (errno != EEXIST) {
      why = reason("cannot create " + name, errno);
      return Descriptor();
    }
    // Something holds the name (a file, a link, a directory): remove it,
    // never follow it, and create again.
    if (dos::hostUnlinkat(directory, name.c_str(), 0) != 0 && errno != ENOENT) {
      why = errno == EISDIR || errno == EPERM ? name + " is a directory"
                                              : reason("cannot replace " + name, errno);
      return Descriptor();
    }
  }
  why = name + " keeps reappearing";
  return Descriptor();
}

bool writeAll(int fd, const unsigned char* data, size_t length, std::string& why) {
  while (length > 0) {
    const ssize_t n = dos::hostWrite(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = reason("cannot write", n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace pkunzip
