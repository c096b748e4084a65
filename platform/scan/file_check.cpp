#include "platform/scan/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "platform/scan/upload_bytes.h"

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

// The tag of the upload's own bytes, handed over beside the files.
constexpr std::size_t kOwnBytesTag = ~std::size_t{0};

// The verdict on each of `files`, in their order, with `limits` on each,
// scanned to `depth` (bytes alone go to the engine only: nothing in them
// is opened, so the inspection has nothing to do). With `ownBytes` (not -1, closed here) the
// upload's own bytes are scanned first, as bytes alone and by the engine only (nothing in them is
// opened, so the inspection has nothing to do), their verdict in `own`.
std::vector<FileVerdict> examineFiles(SessionEngine& engine, const std::vector<FoundFile>& files,
                                      const SizeLimits& limits, SessionEngine* inspection,
                                      int ownBytes, FileVerdict& own, ScanDepth depth) {
  if (depth == ScanDepth::kBytesOnly) inspection = nullptr;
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
    if (result.tag == kOwnBytesTag) {
      own = std::move(result.verdict);
    } else if (&from == inspection) {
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
  if (ownBytes >= 0) {
    own = FileVerdict::notExamined("no answer from the engine");
    outstanding.fds.emplace(kOwnBytesTag, Open{ownBytes, 1});
    engine.submit(kOwnBytesTag, ownBytes, ScanDepth::kBytesOnly);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int fd = openForScan(files[i], verdicts[i], limits);
    if (fd < 0) continue;
    outstanding.fds.emplace(i, Open{fd, inspection != nullptr ? 2 : 1});
    while (engine.outstanding() >= engine.window()) collect(engine);
    engine.submit(i, fd, depth);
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

// The upload's own bytes (upload_bytes.h) in a memory file for the
// engine, or -1 with `verdict` saying why they cannot be scanned; past
// `limits` they are not handed over (the engine would stop short).
int ownBytesOf(const FoundFile& upload, const SizeLimits& limits, FileVerdict& verdict) {
  const int fd = openForScan(upload, verdict);
  if (fd < 0) return -1;
  struct stat info;
  int own = -1;
  std::string why = std::string("cannot be examined: ") + std::strerror(errno);
  if (fstat(fd, &info) == 0) {
    own = outsideBytesFile(fd, bytesOutsideEntries(fd, static_cast<std::uint64_t>(info.st_size)),
                           why);
  }
  close(fd);
  if (own >= 0 && fstat(own, &info) == 0) {
    why = limits.beyond(static_cast<std::uint64_t>(info.st_size));
    if (why.empty()) return own;
  }
  if (own >= 0) close(own);
  verdict = FileVerdict::notExamined("its own bytes " + why);
  return -1;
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

ScanResult scanFilesBesideUpload(SessionEngine& engine, const std::vector<FoundFile>& files,
                                 const std::optional<FoundFile>& upload, const SizeLimits& limits,
                                 SessionEngine* inspection, ScanDepth depth) {
  FileVerdict own;
  const int ownBytes = upload ? ownBytesOf(*upload, limits, own) : -1;
  std::vector<FileVerdict> verdicts =
      examineFiles(engine, files, limits, inspection, ownBytes, own, depth);
  ScanResult result = summarize(files, verdicts);
  // What only the upload holds counts when its files showed nothing: a
  // signature found there, or bytes of it left unread. The encryption
  // heuristic does not count: the files settled what was encrypted.
  const bool encryption = own.outcome == FileVerdict::Outcome::kFound &&
                          own.detail.starts_with("Heuristics.Encrypted.");
  if (upload && result.findings.empty() && own.outcome != FileVerdict::Outcome::kClean &&
      !encryption) {
    result.findings.push_back({upload->dosName, std::move(own)});
  }
  return result;
}

}  // namespace scan
