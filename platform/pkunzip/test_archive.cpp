#include "platform/pkunzip/test_archive.h"

#include <algorithm>

#include "platform/pkunzip/entry_data.h"
#include "platform/pkunzip/entry_plan.h"
#include "platform/pkunzip/methods/registry.h"
#include "platform/pkunzip/parallel_jobs.h"
#include "platform/pkunzip/structure_check.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

namespace {

void testData(const ArchiveFile& file, const Layout& layout, const StructureReport& structure,
              const std::vector<size_t>& candidates, unsigned threads,
              std::vector<Problem>& problems) {
  std::vector<uint64_t> weights;
  for (size_t i : candidates) {
    weights.push_back(expansionWork(layout.entries[i].method, layout.entries[i].compressedSize));
  }
  std::vector<std::vector<DataFault>> faults(candidates.size());
  runJobs(candidates.size(), weights, threads, [&](size_t k) {
    const CentralEntry& entry = layout.entries[candidates[k]];
    const ExpectedData expected{
        entry.method,         entry.flags, entry.crc, structure.spans[candidates[k]].dataStart,
        entry.compressedSize, entry.size};
    faults[k] = expandEntry(file, expected, nullptr).faults;
  });
  for (size_t k = 0; k < candidates.size(); ++k) {
    for (DataFault& fault : faults[k]) {
      problems.push_back(error(fault.code, static_cast<int64_t>(candidates[k]),
                               layout.entries[candidates[k]].name, std::move(fault.text)));
    }
  }
}

}  // namespace

std::vector<Problem> findProblems(const ArchiveArgument& archive, const ExtractionLimits& limits,
                                  unsigned threads, size_t& entriesTested) {
  entriesTested = 0;
  OpenArchiveFile source(archive);
  if (source.problem()) return {*source.problem()};
  const ArchiveFile file(source.fd(), source.size());
  return findProblemsIn(file, archive.dosName, limits, threads, entriesTested);
}

std::vector<Problem> findProblemsIn(const ArchiveFile& file, const std::string& archiveName,
                                    const ExtractionLimits& limits, unsigned threads,
                                    size_t& entriesTested) {
  std::vector<Problem> problems;
  entriesTested = 0;
  const std::optional<Layout> layout = readLayout(file, archiveName, problems);
  if (!layout) return problems;
  const StructureReport structure = checkStructure(file, *layout, archiveName, problems);

  const std::vector<EntryFacts> facts = entryFacts(layout->entries);
  const std::vector<EntryPlan> plans = planEntries(facts, limits, problems);
  findDuplicateNames(facts, plans, problems);

  std::vector<size_t> candidates;
  for (size_t i = 0; i < plans.size(); ++i) {
    const EntrySpan& span = structure.spans[i];
    if (!plans[i].expand || !span.localHeaderSound || span.overlaps) continue;
    candidates.push_back(i);
    // The closing line counts files; a directory's check is not counted.
    if (!plans[i].path.isDirectory) ++entriesTested;
  }
  testData(file, *layout, structure, candidates, threads, problems);

  // Entries are named as the listing shows them.
  for (Problem& problem : problems) {
    if (problem.entry < 0) continue;
    const EntryPath& path = plans[static_cast<size_t>(problem.entry)].path;
    if (!path.empty()) problem.subject = path.listedName();
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.entry < b.entry; });
  return problems;
}

int testArchive(const ArchiveArgument& archive, const ExtractionLimits& limits, unsigned threads,
                Output& out) {
  out.line("PKUNZIP (ZEBScan)  Testing " + archive.dosName);
  size_t tested = 0;
  const std::vector<Problem> problems = findProblems(archive, limits, threads, tested);
  writeProblems(out, problems, kMaxProblemLines);
  if (problems.empty()) {
    out.line("No problems found: " + std::to_string(tested) + " entries tested.");
    return 0;
  }
  out.line("Problems found: " + std::to_string(problems.size()) + ".");
  const bool errors = std::any_of(problems.begin(), problems.end(),
                                  [](const Problem& p) { return p.severity == Severity::kError; });
  return errors ? 2 : 1;
}

}  // namespace pkunzip
