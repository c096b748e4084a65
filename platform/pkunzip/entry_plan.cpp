#include "platform/pkunzip/entry_plan.h"

#include <map>
#include <optional>
#include <set>

#include "platform/pkunzip/methods/registry.h"

namespace pkunzip {

namespace {

constexpr size_t kMaxPartBytes = 255;
constexpr size_t kMaxPathBytes = 3000;

int64_t at(size_t index) { return static_cast<int64_t>(index); }

bool creatable(const EntryPath& path) {
  size_t total = 0;
  for (const std::string& part : path.extractedParts()) {
    if (part.size() > kMaxPartBytes) return false;
    total += part.size() + 1;
  }
  return total <= kMaxPathBytes;
}

// A free name beside `plan`'s extracted one: "NAME.EXT.~1", "NAME.EXT.~2",
// ... that no other entry is written under. `lastAside` keeps the number
// last given beside each name, so N copies of one name cost N tries, not N
// squared.
void putAside(EntryPlan& plan, std::set<std::string>& taken,
              std::map<std::string, int>& lastAside) {
  const std::string leaf = plan.path.extractedParts().back();
  int& n = lastAside[plan.path.extractedName()];
  for (++n;; ++n) {
    plan.path.asideLeaf = leaf + ".~" + std::to_string(n);
    if (taken.insert(plan.path.extractedName()).second) return;
  }
}

// Two entries on one path. When two files meet (as two long names the
// 8-character rule shortens alike), the later one takes the name, as a
// replacing extraction has it, and the earlier one is written beside it
// under a free name, so that the virus scan still sees every byte; the
// cleanup removes it with everything else found in the work directory. A
// file cannot stand where a directory is needed: that one is W05.
void findCollisions(const std::vector<EntryFacts>& entries, std::vector<EntryPlan>& plans,
                    std::vector<Problem>& problems) {
  std::set<std::string> directories;
  std::map<std::string, size_t> files;
  std::set<std::string> taken;
  std::map<std::string, int> lastAside;
  for (const EntryPlan& plan : plans) {
    if (!plan.write) continue;
    const std::vector<std::string> parts = plan.path.extractedParts();
    std::string prefix;
    const size_t parents = plan.path.isDirectory ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < parents; ++i) {
      prefix += parts[i];
      directories.insert(prefix);
      prefix += '/';
    }
  }
  taken = directories;
  for (const EntryPlan& plan : plans) {
    if (plan.write && !plan.path.isDirectory) taken.insert(plan.path.extractedName());
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    if (!plans[i].write || plans[i].path.isDirectory) continue;
    const std::string name = plans[i].path.extractedName();
    if (directories.count(name) != 0) {
      plans[i].write = false;
      problems.push_back(warning(Code::kNameCollision, at(i), entries[i].rawName,
                                 "extracts to " + name + ", which is also a directory"));
      continue;
    }
    auto [place, fresh] = files.emplace(name, i);
    if (!fresh) {
      putAside(plans[place->second], taken, lastAside);
      place->second = i;
    }
  }
}

}  // namespace

std::vector<EntryFacts> entryFacts(const std::vector<CentralEntry>& entries) {
  std::vector<EntryFacts> facts;
  facts.reserve(entries.size());
  for (const CentralEntry& entry : entries) {
    facts.push_back({entry.name, entry.headerName, entry.isDirectory(), entry.size,
                     entry.compressedSize, entry.method, entry.crc, entry.encrypted()});
  }
  return facts;
}

void findDuplicateNames(const std::vector<EntryFacts>& entries, const std::vector<EntryPlan>& plans,
                        std::vector<Problem>& problems) {
  std::map<std::string, size_t> byHeader, byName, byPath;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::optional<size_t> earlier;
    auto seen = [&](std::map<std::string, size_t>& names, const std::string& name) {
      const auto [place, fresh] = names.emplace(name, i);
      if (!fresh && !earlier) earlier = place->second;
    };
    seen(byHeader, entries[i].headerName);
    seen(byName, entries[i].rawName);
    if (!plans[i].path.empty()) seen(byPath, plans[i].path.listedName());
    if (earlier) {
      problems.push_back(warning(Code::kDuplicateName, at(i), entries[i].rawName,
                                 "has the name of entry " + std::to_string(*earlier + 1) + " (" +
                                     entries[*earlier].rawName +
                                     "): which of them a reader extracts is not fixed"));
    }
  }
}

std::vector<EntryPlan> planEntries(const std::vector<EntryFacts>& entries,
                                   const ExtractionLimits& limits, std::vector<Problem>& problems) {
  std::vector<EntryPlan> plans(entries.size());
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryFacts& entry = entries[i];
    EntryPlan& plan = plans[i];
    plan.path =
        mapEntryName(entry.rawName, entry.directory ? EntryType::kDirectory : EntryType::kByName);
    auto skip = [&](Problem problem) {
      plan.write = plan.expand = false;
      problems.push_back(std::move(problem));
    };
    if (plan.path.isDirectory) {
      // Nothing extracts a directory's bytes, so nothing scans them: an
      // empty stream (two bytes of deflate, an LZMA end mark) is the only
      // data a directory may carry.
      plan.expand = entry.compressedSize > 0 || entry.crc != 0;
      if (plan.path.empty()) plan.write = false;
      if (!methodSupported(entry.method)) {
        skip(error(Code::kMethod, at(i), entry.rawName,
                   "directory entry in compression method " + std::to_string(entry.method) +
                       ", which is not supported"));
      } else if (entry.size > 0) {
        plan.expand = false;
        problems.push_back(warning(Code::kDirectoryWithData, at(i), entry.rawName,
                                   "directory entry holds " + std::to_string(entry.size) +
                                       " bytes of data, which are not extracted"));
      } else if (entry.encrypted && plan.expand) {
        plan.expand = false;
        problems.push_back(warning(Code::kEncrypted, at(i), entry.rawName,
                                   "directory entry holds encrypted data, not tested"));
      }
    } else if (entry.encrypted) {
      skip(warning(Code::kEncrypted, at(i), entry.rawName, "encrypted, not tested or extracted"));
    } else if (!methodSupported(entry.method)) {
      skip(error(Code::kMethod, at(i), entry.rawName,
                 "compression method " + std::to_string(entry.method) + " not supported"));
    } else if (auto why = limitExceeded(limits, entry.size, entry.compressedSize, total)) {
      skip(warning(Code::kOverLimit, at(i), entry.rawName, *why));
    } else {
      total += entry.size;
    }
    if (plan.write && !creatable(plan.path)) {
      skip(warning(Code::kNameNotCreatable, at(i), entry.rawName, "name too long to create"));
    }
  }
  findCollisions(entries, plans, problems);
  return plans;
}

}  // namespace pkunzip
