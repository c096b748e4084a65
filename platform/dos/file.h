// DOS file services: text and byte files with DOS error codes.
//
// A file open for output, append or byte access holds an exclusive lock
// for as long as it is open, one open for input a shared lock; opening a
// file that another process holds locked raises 70. Text is bytes (code
// page 437): nothing is translated on the way in or out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/file_identity.h"

namespace dos {

enum class OpenMode {
  kInput,   // read; missing file 53
  kOutput,  // write, an existing file emptied, a missing one made
  kAppend,  // write after the end; a missing file made. A Ctrl-Z end mark
            // in the last 128 bytes is overwritten from its first byte.
  kBinary,  // byte access, read and write; a missing file made empty
};

class File {
 public:
  // Opens `dosPath`, a regular file only, never blocking in the open and
  // never through a symbolic link. Raises 53 (missing for input), 76
  // (directory on the way missing), 75 (a directory, link, FIFO, socket or
  // device; a read-only file for writing; an unusable name), 67 (no handle
  // left), 70 (locked by another process), the code of a failing host read
  // of the tail for an append. "NUL" opens the null device.
  static std::unique_ptr<File> open(std::string_view dosPath, OpenMode mode);
  ~File();

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Next byte without consuming it, or -1 at the end. Raises 52 when
  // closed, and the DOS code of a host read that fails (75 for an I/O
  // error): a failing read is never taken for the end of the file.
  int peek();
  // Next byte, consumed, or -1 at the end. Raises as peek().
  int get();

  // Writes all of `bytes`. Raises 52 when closed; 61 when the disk cannot
  // take them in full, closing the file at the same time.
  void write(std::string_view bytes);

  // The identity of the open file (file_identity.h), for a later
  // delete that must remove this very file. Raises 52 when closed, 75 for
  // the null device.
  FileIdentity identity();

  // Length in bytes. Raises 52 when closed.
  std::uint64_t length();
  // Reads up to `count` bytes from byte `offset` (byte access): fewer
  // only at the end of the file. Raises 52 when closed, and the DOS code of
  // a host read that fails (75 for an I/O error).
  std::string readAt(std::uint64_t offset, std::size_t count);

  // Writes what the file holds out to the disk (fdatasync), so that it
  // outlives a power cut. False when the host could not; the null device
  // and a closed file have nothing to write.
  bool sync();

  // Closes the file; closing a closed file is no error.
  void close();
  bool isOpen() const { return fd_ >= 0 || null_; }

 private:
  File() = default;
  void fill();

  int fd_ = -1;
  bool null_ = false;
  std::string hostPath_;  // for the detail of a failing read
  // What was read ahead: filled_ bytes of buffer_, made on the first read
  // and never cleared (a zeroed 64 KiB for every read of a list file of a
  // few lines cost more than the read).
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace dos
