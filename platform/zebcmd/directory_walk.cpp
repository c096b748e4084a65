#include "platform/zebcmd/directory_walk.h"

#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/zebcmd/path_pattern.h"

namespace zebcmd {

namespace {

std::string joinHostPath(const std::string& directory, const std::string& name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

struct Pending {
  std::string hostPath;
  std::string dosPath;
};

}  // namespace

std::size_t walkMatches(const std::string& hostStart, const std::string& dosStart,
                        const WalkRule& rule,
                        const std::function<void(const DirectoryMatches&)>& visit) {
  std::size_t total = 0;
  // An explicit stack rather than recursion, so that a deep tree cannot
  // exhaust the call stack; children are pushed in reverse so that they
  // come off in listing order.
  std::vector<Pending> stack{{hostStart, dosStart}};
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    std::vector<dos::DirEntry> entries;
    try {
      entries = dos::listHostDirectory(current.hostPath, rule.detail);
    } catch (const dos::DosError&) {
      continue;  // unreadable: nothing of it is listed
    }
    DirectoryMatches found{current.dosPath, current.hostPath, {}};
    std::vector<Pending> children;
    for (dos::DirEntry& entry : entries) {
      if (rule.recurse && isRealDirectory(entry)) {
        children.push_back({joinHostPath(current.hostPath, entry.name),
                            joinDosPath(current.dosPath, entry.dosName)});
      }
      if (rule.accept(entry) && matchesName(entry.dosName, rule.pattern)) {
        found.matches.push_back(std::move(entry));
      }
    }
    if (!found.matches.empty()) {
      total += found.matches.size();
      visit(found);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
  return total;
}

}  // namespace zebcmd
