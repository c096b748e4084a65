#include "src/run/cause.h"

#include "platform/dos/dos_error.h"

namespace zebscan {

std::string codeWord(int code) {
  switch (code) {
    case dos::kIllegalFunctionCall:
      return "call-failed";
    case dos::kOverflow:
      return "overflow";
    case dos::kOutOfMemory:
      return "out-of-memory";
    case dos::kBadFileNameOrNumber:
      return "not-open";
    case dos::kFileNotFound:
      return "not-found";
    case dos::kDiskFull:
      return "no-space";
    case dos::kInputPastEndOfFile:
      return "past-end";
    case dos::kTooManyFiles:
      return "too-many-files";
    case dos::kPermissionDenied:
      return "locked";
    case dos::kPathFileAccessError:
      return "access-denied";
    case dos::kPathNotFound:
      return "path-not-found";
    default:
      return "other";
  }
}

}  // namespace zebscan
