#include "platform/scan/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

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

int openForScan(const FoundFile& file, FileVerdict& verdict, const SizeLimits& limits) {
  if (file.unlistedDirectory) {
    verdict = FileVerdict::notExamined("directory cannot be read: " + file.listError);
    return -1;
  }
  struct stat before;
  if (lstat(file.hostPath.c_str(), &before) != 0) {
    verdict = FileVerdict::notExamined(std::string("cannot be examined: ") + std::strerror(errno));
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    verdict = FileVerdict::notExamined(kindOf(before.st_mode));
    return -1;
  }
  const int fd =
      open(file.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    verdict = FileVerdict::notExamined(std::string("cannot be opened: ") + std::strerror(errno));
    return -1;
  }
  struct stat after;
  if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev) {
    close(fd);
    verdict = FileVerdict::notExamined("changed while being examined");
    return -1;
  }
  if (std::string beyond = limits.beyond(static_cast<std::uint64_t>(after.st_size));
      !beyond.empty()) {
    close(fd);
    verdict = FileVerdict::notExamined(std::move(beyond));
    return -1;
  }
  return fd;
}

namespace {

// The verdict on each of `files`, in their order; `limits` hold for the
// first `limited` of them.
std::vector<FileVerdict> examineFiles(SessionEngine& engine, const std::vector<FoundFile>& files,
                                      const SizeLimits& limits, std::size_t limited,
                                      SessionEngine* inspection) {
  // Until its answer comes a file has none: never clean.
  std::vector<FileVerdict> verdicts(files.size(),
                                    FileVerdict::notExamined("no answer from the engine"));
  std::vector<std::optional<FileVerdict>> inspected(files.size());
  // The descriptors handed over and not yet answered by both, closed also
  // when the engine is lost.
  struct Open {
    int fd;
    int answers;  // still to come
  };
  struct Outstanding {
    std::map<std::size_t, Open> fds;
    ~Outstanding() {
      for (const auto& [tag, open] : fds) close(open.fd);
    }
  } outstanding;
  const auto collect = [&](SessionEngine& from) {
    SessionEngine::Result result = from.next();
    if (&from == inspection) {
      inspected[result.tag] = std::move(result.verdict);
    } else {
      verdicts[result.tag] = std::move(result.verdict);
    }
    if (auto open = outstanding.fds.find(result.tag);
        open != outstanding.fds.end() && --open->second.answers == 0) {
      close(open->second.fd);
      outstanding.fds.erase(open);
    }
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int fd = openForScan(files[i], verdicts[i], i < limited ? limits : SizeLimits{});
    if (fd < 0) continue;
    outstanding.fds.emplace(i, Open{fd, inspection != nullptr ? 2 : 1});
    while (engine.outstanding() >= engine.window()) collect(engine);
    engine.submit(i, fd);
    if (inspection == nullptr) continue;
    while (inspection->outstanding() >= inspection->window()) collect(*inspection);
    inspection->submit(i, fd);
  }
  while (engine.outstanding() > 0) collect(engine);
  while (inspection != nullptr && inspection->outstanding() > 0) collect(*inspection);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (inspected[i]) verdicts[i] = worseVerdict(std::move(verdicts[i]), std::move(*inspected[i]));
  }
  return verdicts;
}

ScanResult summarize(const std::vector<FoundFile>& files, std::vector<FileVerdict>& verdicts) {
  ScanResult result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (verdicts[i].outcome != FileVerdict::Outcome::kNotExamined) ++result.scanned;
    if (verdicts[i].outcome != FileVerdict::Outcome::kClean) {
      result.findings.push_back({files[i].dosName, std::move(verdicts[i])});
    }
  }
  return result;
}

}  // namespace

ScanResult scanFiles(SessionEngine& engine, const std::vector<FoundFile>& files,
                     const SizeLimits& limits, SessionEngine* inspection) {
  std::vector<FileVerdict> verdicts = examineFiles(engine, files, limits, files.size(), inspection);
  return summarize(files, verdicts);
}

ScanResult scanFilesBesideUpload(SessionEngine& engine, std::vector<FoundFile> files,
                                 const std::optional<FoundFile>& upload, const SizeLimits& limits,
                                 SessionEngine* inspection) {
  const std::size_t count = files.size();
  if (upload) files.push_back(*upload);
  std::vector<FileVerdict> verdicts = examineFiles(engine, files, limits, count, inspection);
  std::optional<FileVerdict> whole;
  if (upload) {
    whole = std::move(verdicts.back());
    verdicts.pop_back();
    files.pop_back();
  }
  ScanResult result = summarize(files, verdicts);
  // Only a signature found in the whole file counts, and only when its
  // files showed nothing; what it could not be examined for (its own
  // limits, an encrypted entry) was settled on the files.
  if (whole && result.findings.empty() && whole->outcome == FileVerdict::Outcome::kFound &&
      !whole->detail.starts_with("Heuristics.Encrypted.")) {
    result.findings.push_back({upload->dosName, std::move(*whole)});
  }
  return result;
}

}  // namespace scan
