// DOS error codes raised by the platform's file and process services.
//
// Every failing service throws DosError carrying the DOS code that the
// system's error traps handle. Host errors (errno) are translated into
// DOS codes in exactly one place, dosErrorFromErrno().
#pragma once

#include <stdexcept>
#include <string>

namespace dos {

// The DOS codes the platform raises.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

class DosError : public std::runtime_error {
 public:
  explicit DosError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The message text DOS shows for `code` ("File not found" for 53); an
// empty text for codes outside the table.
std::string errorMessage(int code);

// What the failing host call was doing, since the same errno means
// different DOS codes for different operations.
enum class HostOp { kOpen, kWrite, kDelete, kMakeDir, kChangeDir, kRemoveDir, kSpawn };

// Translates a host errno into the DOS code for `op`.
int dosErrorFromErrno(int err, HostOp op);

// Throws DosError(dosErrorFromErrno(err, op)).
[[noreturn]] void throwHostError(int err, HostOp op);

}  // namespace dos
