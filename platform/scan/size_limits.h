// Size limits of the engine that the scanner applies itself, before it
// hands a file over: a file larger than the engine examines whole is not
// examined, whatever the engine would answer for it. Set from the clamd's
// configuration (clamd_conf.h) when the run can read it.
#pragma once

#include <cstdint>
#include <string>

namespace scan {

struct SizeLimits {
  std::uint64_t maxFileSize = 0;  // bytes; 0: no limit
  std::uint64_t maxScanSize = 0;

  // "beyond clamd's limit MaxFileSize" for a file of `size` bytes past a
  // limit; empty when none.
  std::string beyond(std::uint64_t size) const {
    if (maxFileSize != 0 && size > maxFileSize) return "beyond clamd's limit MaxFileSize";
    if (maxScanSize != 0 && size > maxScanSize) return "beyond clamd's limit MaxScanSize";
    return "";
  }
};

}  // namespace scan
