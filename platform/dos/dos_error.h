// DOS error codes raised by the platform's file and process services.
//
// Every failing service throws DosError carrying the DOS code that the
// system's error traps handle. Host errors (errno) are translated into
// DOS codes in exactly one place, dosErrorFromErrno().
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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
  // `detail`: what failed in plain words, for the operator ("cannot open
  // /srv/bbs/RUZUVI/X.LST: No such file or directory").
  DosError(int code, std::string detail);
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string detail_;
};

// The message text DOS shows for `code` ("File not found" for 53); an
// empty text for codes outside the table.
std::string errorMessage(int code);

// What the failing host call was doing, since the same errno means
// different DOS codes for different operations.
enum class HostOp { kOpen, kRead, kWrite, kDelete, kMakeDir, kChangeDir, kRemoveDir, kSpawn };

// Translates a host errno into the DOS code for `op`.
int dosErrorFromErrno(int err, HostOp op);

// Throws DosError(dosErrorFromErrno(err, op)), its detail naming the
// operation, `hostPath` when given, and the host's reason.
[[noreturn]] void throwHostError(int err, HostOp op, std::string_view hostPath = {});

}  // namespace dos
