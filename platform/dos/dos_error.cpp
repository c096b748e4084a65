#include "platform/dos/dos_error.h"

#include <cerrno>
#include <cstring>

namespace dos {

DosError::DosError(int code)
    : std::runtime_error("DOS error " + std::to_string(code)), code_(code) {}

DosError::DosError(int code, std::string detail)
    : std::runtime_error("DOS error " + std::to_string(code)),
      code_(code),
      detail_(std::move(detail)) {}

std::string errorMessage(int code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kTooManyFiles:
      return "Too many files";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "";
  }
}

int dosErrorFromErrno(int err, HostOp op) {
  if (op == HostOp::kSpawn) return err == ENOMEM ? kOutOfMemory : kIllegalFunctionCall;
  const bool directoryOp =
      op == HostOp::kMakeDir || op == HostOp::kChangeDir || op == HostOp::kRemoveDir;
  switch (err) {
    case ENOENT:
      return directoryOp            ? kPathNotFound
             : op == HostOp::kWrite ? kPathFileAccessError
                                    : kFileNotFound;
    case ENOTDIR:
      return op == HostOp::kDelete ? kFileNotFound : kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kPathFileAccessError;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EWOULDBLOCK:
      return kPermissionDenied;
    case ENOMEM:
      return kOutOfMemory;
    case EBADF:
      return kBadFileNameOrNumber;
    default:
      if (directoryOp) return kPathNotFound;
      return op == HostOp::kWrite ? kDiskFull : kPathFileAccessError;
  }
}

namespace {

std::string_view operationName(HostOp op) {
  switch (op) {
    case HostOp::kOpen:
      return "cannot open";
    case HostOp::kWrite:
      return "cannot write";
    case HostOp::kDelete:
      return "cannot delete";
    case HostOp::kMakeDir:
      return "cannot make the directory";
    case HostOp::kChangeDir:
      return "cannot change to the directory";
    case HostOp::kRemoveDir:
      return "cannot remove the directory";
    case HostOp::kSpawn:
      return "cannot start";
  }
  return "cannot use";
}

}  // namespace

void throwHostError(int err, HostOp op, std::string_view hostPath) {
  std::string detail(operationName(op));
  if (!hostPath.empty()) detail.append(" ").append(hostPath);
  detail.append(": ").append(std::strerror(err));
  throw DosError(dosErrorFromErrno(err, op), std::move(detail));
}

}  // namespace dos
