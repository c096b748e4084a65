// Bytes the scanner expanded itself, to be scanned by libclamav: kept in
// memory while small, in an unnamed temporary file of the service's own
// directory (O_TMPFILE, gone when closed) beyond that, so that a large
// expansion is not held in the service's own memory (that directory is on
// a memory-backed file system when one is at hand: private_directory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scan {

class ExpandedFile {
 public:
  // `directory`: where the temporary file goes (the engine's tmp/).
  explicit ExpandedFile(std::string directory) : directory_(std::move(directory)) {}
  ~ExpandedFile();
  ExpandedFile(const ExpandedFile&) = delete;
  ExpandedFile& operator=(const ExpandedFile&) = delete;

  // Adds `length` bytes; false with error() set when the temporary file
  // cannot be made or written.
  bool append(const char* data, std::size_t length);

  std::uint64_t size() const { return size_; }
  // The bytes while they are in memory; fd() is -1 then.
  std::string_view memory() const { return memory_; }
  // The temporary file holding the bytes, once they outgrew the memory.
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }

 private:
  bool spill();

  std::string directory_;
  std::string memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
};

}  // namespace scan
