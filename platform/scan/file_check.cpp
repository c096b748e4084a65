#include "platform/scan/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scan {
namespace {

// What a file that is not a regular one is, for the report.
std::string kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link (not followed)";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

FileVerdict examineFile(ScanEngine& engine, const FoundFile& file) {
  if (file.unlistedDirectory) {
    return FileVerdict::notExamined("directory cannot be read: " + file.listError);
  }
  struct stat before;
  if (lstat(file.hostPath.c_str(), &before) != 0) {
    return FileVerdict::notExamined(std::string("cannot be examined: ") + std::strerror(errno));
  }
  if (!S_ISREG(before.st_mode)) return FileVerdict::notExamined(kindOf(before.st_mode));

  const int fd =
      open(file.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return FileVerdict::notExamined(std::string("cannot be opened: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }  // also when the engine is lost
  } closer{fd};
  struct stat after;
  if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev) {
    return FileVerdict::notExamined("changed while being examined");
  }
  return engine.scanFile(fd, file.dosName);
}

ScanResult scanFiles(ScanEngine& engine, const std::vector<FoundFile>& files) {
  ScanResult result;
  for (const FoundFile& file : files) {
    FileVerdict verdict = examineFile(engine, file);
    if (verdict.outcome != FileVerdict::Outcome::kNotExamined) ++result.scanned;
    if (verdict.outcome != FileVerdict::Outcome::kClean) {
      result.findings.push_back({file.dosName, std::move(verdict)});
    }
  }
  return result;
}

}  // namespace scan
