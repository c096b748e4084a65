#include "platform/pkunzip/extract_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/host_io.h"
#include "platform/pkunzip/entry_data.h"
#include "platform/pkunzip/entry_plan.h"
#include "platform/pkunzip/methods/registry.h"
#include "platform/pkunzip/parallel_jobs.h"
#include "platform/pkunzip/safe_files.h"
#include "platform/pkunzip/structure_check.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

namespace {

struct FileOutcome {
  std::vector<Problem> problems;
};

// Writes one file entry below `root`.
void writeFile(const ArchiveFile& file, int root, size_t index, const CentralEntry& entry,
               const EntrySpan& span, const EntryPlan& plan, FileOutcome& outcome) {
  const std::string name = plan.path.extractedName();
  auto fail = [&](Code code, std::string why) {
    outcome.problems.push_back(error(code, static_cast<int64_t>(index), name, std::move(why)));
  };
  if (!span.localHeaderSound) return fail(Code::kLocalHeader, "local header missing or damaged");
  const std::vector<std::string> parts = plan.path.extractedParts();
  std::string why;
  Descriptor directory = openDirectoryBelow(root, parts, parts.size() - 1, why);
  if (!directory) return fail(Code::kWriteError, why);
  Descriptor out = createFileIn(directory.get(), parts.back(), why);
  if (!out) return fail(Code::kWriteError, why);
  const ExpectedData expected{entry.method,   entry.flags,          entry.crc,
                              span.dataStart, entry.compressedSize, entry.size};
  const int fd = out.get();
  DataResult result = expandEntry(file, expected, [&](const unsigned char* data, size_t length) {
    return writeAll(fd, data, length, why);
  });
  if (result.sinkStopped) fail(Code::kWriteError, why);
  // A damaged entry keeps what it gave: the scan should see it.
  for (DataFault& fault : result.faults) fail(fault.code, std::move(fault.text));
  const std::time_t modified = entry.modified();
  const struct timespec times[2] = {{modified, 0}, {modified, 0}};
  ::futimens(fd, times);
}

}  // namespace

int extractArchive(const ArchiveArgument& archive, const ExtractionLimits& limits, unsigned threads,
                   Output& out) {
  out.line("PKUNZIP (ZEBScan)  Extracting " + archive.dosName);
  OpenArchiveFile source(archive);
  if (source.problem()) {
    out.line(problemLine(*source.problem()));
    return 2;
  }
  const ArchiveFile file(source.fd(), source.size());
  std::vector<Problem> problems;
  const std::optional<Layout> layout = readLayout(file, archive.dosName, problems);
  const bool readable =
      layout && std::none_of(problems.begin(), problems.end(),
                             [](const Problem& p) { return p.severity == Severity::kError; });
  if (!readable) {
    out.line(problemLine(error(Code::kCentralDirectory, -1, archive.dosName,
                               "central directory unreadable: nothing extracted")));
    return 2;
  }
  // The structure check finds overlapping entries from the headers alone;
  // an archive that fails it is not expanded at all.
  const StructureReport structure = checkStructure(file, *layout, archive.dosName, problems);
  if (structure.anyOverlap) {
    out.line(problemLine(error(Code::kOverlap, -1, archive.dosName,
                               "entries overlap (a zip bomb): nothing extracted")));
    return 2;
  }
  const std::vector<CentralEntry>& entries = layout->entries;

  const std::vector<EntryFacts> facts = entryFacts(entries);
  problems.clear();
  const std::vector<EntryPlan> plans = planEntries(facts, limits, problems);
  for (const Problem& problem : problems) out.line(problemLine(problem) + ": not extracted");

  Descriptor root(dos::hostOpen(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
      weights.push_back(expansionWork(entries[i].method, entries[i].compressedSize));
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
  runJobs(files.size(), weights, threads, [&](size_t k) {
    const size_t i = files[k];
    writeFile(file, root.get(), i, entries[i], structure.spans[i], plans[i], outcomes[k]);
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
