// Creating directories and files strictly below one directory.
//
// Every path is walked part by part from an open directory descriptor,
// each part opened with O_NOFOLLOW, so no symbolic link that stands in the
// work directory (left there by anyone) can lead a write elsewhere. A file
// is replaced by unlinking whatever stands at its name and creating it
// anew with O_EXCL | O_NOFOLLOW: never written through an existing link,
// hard link or read-only file. Files are made rw for the owner and
// directories rwx, so that the cleanup can always delete them.
#pragma once

#include <string>
#include <vector>

namespace pkunzip {

// An owned file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens (creating where missing) the directory `parts[0]/.../parts[count-1]`
// below `root`. A symbolic link on the way is replaced by a directory; a
// file on the way is an error. On failure returns no descriptor and sets
// `why`.
Descriptor openDirectoryBelow(int root, const std::vector<std::string>& parts, size_t count,
                              std::string& why);

// Creates the file `name` in `directory`, replacing what stands there
// unless it is a directory. On failure sets `why`.
Descriptor createFileIn(int directory, const std::string& name, std::string& why);

// Writes all of `data`; false (and `why`) on failure.
bool writeAll(int fd, const unsigned char* data, size_t length, std::string& why);

}  // namespace pkunzip
