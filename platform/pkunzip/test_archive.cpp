#include "test_archive.h"

#include <algorithm>

#include "entry_data.h"
#include "entry_plan.h"
#include "parallel_jobs.h"
#include "structure_check.h"
#include "zip_archive.h"
#include "zip_layout.h"

namespace pkunzip {

namespace {

// The library must read the same entries as the structure check, or the
// data tested would not be the data checked.
std::vector<bool> matchLibraryEntries(zip_t* archive, const Layout& layout, const std::string& name,
                                      std::vector<Problem>& problems) {
  std::vector<bool> matches(layout.entries.size(), false);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count != static_cast<zip_int64_t>(layout.entries.size())) {
    problems.push_back(error(Code::kCentralDirectory, -1, name,
                             "the ZIP library reads " + std::to_string(count) + " entries, not " +
                                 std::to_string(layout.entries.size())));
    return matches;
  }
  for (size_t i = 0; i < matches.size(); ++i) {
    zip_stat_t st;
    matches[i] = zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) == 0 && st.name != nullptr &&
                 layout.entries[i].name == st.name;
    if (!matches[i]) {
      problems.push_back(error(Code::kCentralDirectory, static_cast<int64_t>(i),
                               layout.entries[i].name,
                               "the ZIP library reads this entry otherwise"));
    }
  }
  return matches;
}

void testData(const ArchiveArgument& archive, zip_t* zip, const Layout& layout,
              const std::vector<size_t>& candidates, unsigned threads,
              std::vector<Problem>& problems) {
  std::vector<uint64_t> weights;
  for (size_t i : candidates) weights.push_back(layout.entries[i].compressedSize);
  std::vector<std::vector<DataFault>> faults(candidates.size());
  runJobs(archive.hostPath, zip, candidates.size(), weights, threads, [&](zip_t* own, size_t k) {
    const CentralEntry& entry = layout.entries[candidates[k]];
    if (own == nullptr) {
      faults[k].push_back({Code::kReadError, "cannot open the archive again to test"});
      return;
    }
    const ExpectedData expected{candidates[k], entry.method, entry.crc, entry.compressedSize,
                                entry.size};
    faults[k] = expandEntry(own, expected, nullptr).faults;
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
  std::vector<Problem> problems;
  entriesTested = 0;
  OpenArchiveFile source(archive);
  if (source.problem()) return {*source.problem()};
  const ArchiveFile file(source.fd(), source.size());
  const std::optional<Layout> layout = readLayout(file, archive.dosName, problems);
  if (!layout) return problems;
  const StructureReport structure = checkStructure(file, *layout, archive.dosName, problems);

  std::vector<EntryFacts> facts;
  for (const CentralEntry& entry : layout->entries) {
    facts.push_back(
        {entry.name, entry.size, entry.compressedSize, entry.method, entry.encrypted()});
  }
  const std::vector<EntryPlan> plans = planEntries(facts, limits, problems);

  std::optional<Problem> libraryProblem;
  ZipHandle zip = openWithLibrary(archive, libraryProblem);
  if (!zip) {
    problems.push_back(*libraryProblem);
  } else {
    const std::vector<bool> matches =
        matchLibraryEntries(zip.get(), *layout, archive.dosName, problems);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < plans.size(); ++i) {
      const EntrySpan& span = structure.spans[i];
      if (plans[i].expand && matches[i] && span.localHeaderSound && !span.overlaps) {
        candidates.push_back(i);
      }
    }
    entriesTested = candidates.size();
    testData(archive, zip.get(), *layout, candidates, threads, problems);
  }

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
