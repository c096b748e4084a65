// A large file read by the scan service as one contiguous view, its
// memory bounded by design rather than by the file's size.
//
// libclamav scans a map of the whole file, and the inspection of every
// layer (layer_inspection.h) reads the same bytes as one view. Read from a
// descriptor, libclamav copies what it reads into anonymous memory, all of
// the file at once for the inspection's callback, which would make the
// service as large as the largest file it scans. Mapped from the file, the
// bytes are the page cache's, but every page once read stays in the
// process's resident set until it is unmapped. So the view is the file
// mapped read-only, and a trimmer thread of the service drops the pages of
// every live view from the process every few milliseconds
// (madvise(MADV_DONTNEED): a page read again is mapped again from the page
// cache, its bytes the same). What is resident of a view at any time is
// what its readers touched since the last trim.
//
// A file cut short while it is mapped would fault (SIGBUS) on the pages
// past its new end: those pages read as zeros instead and the view counts
// as changed, so that its scan is not examined rather than the service
// killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scan {

class TrimmedMap {
 public:
  // The first `size` bytes of the regular file open on `fd`, mapped and
  // trimmed; nullopt with `why` when it cannot be mapped (or `size` is 0).
  static std::optional<TrimmedMap> of(int fd, std::uint64_t size, std::string& why);
  ~TrimmedMap();
  TrimmedMap(TrimmedMap&& other) noexcept;
  TrimmedMap& operator=(TrimmedMap&&) = delete;
  TrimmedMap(const TrimmedMap&) = delete;
  TrimmedMap& operator=(const TrimmedMap&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(start_), size_}; }
  // Whether the file shrank below the view while it was read: bytes past
  // its new end read as zeros.
  bool changed() const;

  // Drops from the process the pages wholly inside `read` when `read`
  // lies within a live view, for a reader that has gone past them; does
  // nothing for any other memory.
  static void dropRead(std::string_view read);

 private:
  TrimmedMap(void* start, std::size_t size, int slot) : start_(start), size_(size), slot_(slot) {}

  void* start_;
  std::size_t size_;
  int slot_;  // in the registry the trimmer and the fault handler read
};

}  // namespace scan
