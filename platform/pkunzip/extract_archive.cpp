#include "extract_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entry_data.h"
#include "entry_plan.h"
#include "parallel_jobs.h"
#include "safe_files.h"
#include "structure_check.h"
#include "zip_archive.h"
#include "zip_layout.h"

namespace pkunzip {

namespace {

struct FileOutcome {
  std::vector<Problem> problems;
};

// Writes one file entry below `root`.
void writeFile(zip_t* zip, int root, const ZipEntry& entry, const EntryPlan& plan,
               FileOutcome& outcome) {
  const std::string name = plan.path.extractedName();
  auto fail = [&](Code code, std::string why) {
    outcome.problems.push_back(
        error(code, static_cast<int64_t>(entry.index), name, std::move(why)));
  };
  if (zip == nullptr) return fail(Code::kReadError, "cannot open the archive again");
  const std::vector<std::string> parts = plan.path.extractedParts();
  std::string why;
  Descriptor directory = openDirectoryBelow(root, parts, parts.size() - 1, why);
  if (!directory) return fail(Code::kWriteError, why);
  Descriptor file = createFileIn(directory.get(), parts.back(), why);
  if (!file) return fail(Code::kWriteError, why);
  const ExpectedData expected{entry.index, entry.method, entry.crc, entry.compressedSize,
                              entry.size};
  const int fd = file.get();
  DataResult result = expandEntry(zip, expected, [&](const unsigned char* data, size_t length) {
    return writeAll(fd, data, length, why);
  });
  if (result.sinkStopped) fail(Code::kWriteError, why);
  // A damaged entry keeps what it gave: the scan should see it.
  for (DataFault& fault : result.faults) fail(fault.code, std::move(fault.text));
  const struct timespec times[2] = {{entry.mtime, 0}, {entry.mtime, 0}};
  ::futimens(fd, times);
}

// The structure check finds overlapping entries from the headers alone;
// an archive that fails it is not expanded at all.
bool structureAllowsExtraction(const OpenArchiveFile& source, const ArchiveArgument& archive,
                               size_t libraryEntries, Output& out) {
  std::vector<Problem> problems;
  const ArchiveFile file(source.fd(), source.size());
  const std::optional<Layout> layout = readLayout(file, archive.dosName, problems);
  if (!layout || layout->entries.size() != libraryEntries) {
    out.line(problemLine(error(Code::kCentralDirectory, -1, archive.dosName,
                               "central directory unreadable: nothing extracted")));
    return false;
  }
  if (checkStructure(file, *layout, archive.dosName, problems).anyOverlap) {
    out.line(problemLine(error(Code::kOverlap, -1, archive.dosName,
                               "entries overlap (a zip bomb): nothing extracted")));
    return false;
  }
  return true;
}

}  // namespace

int extractArchive(const ArchiveArgument& archive, const ExtractionLimits& limits, unsigned threads,
                   Output& out) {
  out.line("PKUNZIP (ZEBScan)  Extracting " + archive.dosName);
  OpenArchiveFile source(archive);
  std::optional<Problem> openProblem = source.problem();
  ZipHandle zip = openProblem ? nullptr : openWithLibrary(archive, openProblem);
  if (openProblem) {
    out.line(problemLine(*openProblem));
    return 2;
  }
  uint64_t unreadable = 0;
  const std::vector<ZipEntry> entries = readEntries(zip.get(), unreadable);
  if (!structureAllowsExtraction(source, archive, entries.size() + unreadable, out)) return 2;

  std::vector<EntryFacts> facts;
  for (const ZipEntry& entry : entries) {
    facts.push_back(
        {entry.rawName, entry.size, entry.compressedSize, entry.method, entry.encrypted});
  }
  std::vector<Problem> problems;
  const std::vector<EntryPlan> plans = planEntries(facts, limits, problems);
  for (const Problem& problem : problems) out.line(problemLine(problem) + ": not extracted");

  Descriptor root(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    out.line("cannot open the current directory: nothing extracted");
    return 2;
  }
  size_t made = 0;
  std::vector<size_t> files;
  std::vector<uint64_t> weights;
  for (size_t i = 0; i < plans.size(); ++i) {
    if (!plans[i].write) continue;
    if (!plans[i].path.isDirectory) {
      files.push_back(i);
      weights.push_back(entries[i].compressedSize);
      continue;
    }
    const std::vector<std::string> parts = plans[i].path.extractedParts();
    std::string why;
    if (openDirectoryBelow(root.get(), parts, parts.size(), why)) {
      ++made;
      out.line("   Creating: " + plans[i].path.listedName());
    } else {
      out.line(problemLine(
          error(Code::kWriteError, static_cast<int64_t>(i), plans[i].path.listedName(), why)));
    }
  }
  std::vector<FileOutcome> outcomes(files.size());
  runJobs(archive.hostPath, zip.get(), files.size(), weights, threads, [&](zip_t* own, size_t k) {
    writeFile(own, root.get(), entries[files[k]], plans[files[k]], outcomes[k]);
  });
  bool faults = !problems.empty();
  for (size_t k = 0; k < files.size(); ++k) {
    out.line(" Extracting: " + plans[files[k]].path.extractedName());
    for (const Problem& problem : outcomes[k].problems) out.line(problemLine(problem));
    faults = faults || !outcomes[k].problems.empty();
    ++made;
  }
  out.line(std::to_string(made) + " of " + std::to_string(entries.size()) + " entries extracted.");
  return faults ? 1 : 0;
}

}  // namespace pkunzip
