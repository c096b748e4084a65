#include "platform/dos/drive_map.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"

namespace dos {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Applies the components of `rest` to `parts`: "." stays, ".." goes up
// but never above the root.
void applyComponents(std::string_view rest, std::vector<std::string>& parts) {
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !isSeparator(rest[i])) ++i;
    std::string_view part = rest.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
}

std::string canonical(const std::string& dir) {
  char buffer[PATH_MAX];
  if (realpath(dir.c_str(), buffer) != nullptr) return buffer;
  return dir;
}

}  // namespace

std::string DosPath::text() const {
  std::string out{drive, ':'};
  if (parts.empty()) return out + "\\";
  for (const std::string& part : parts) out += "\\" + part;
  return out;
}

DriveMap DriveMap::fromEnvironment() {
  DriveMap map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("ZEBSCAN_DRIVE_") + letter;
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && *value != '\0') map.setRoot(letter, value);
  }
  if (map.roots_['C' - 'A'].empty()) map.setRoot('C', "/");
  return map;
}

const DriveMap& DriveMap::instance() {
  static const DriveMap map = fromEnvironment();
  return map;
}

void DriveMap::setRoot(char drive, const std::string& hostDir) {
  std::string root = canonical(hostDir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  roots_[asciiUpper(drive) - 'A'] = root;
}

std::optional<std::string> DriveMap::hostRoot(char drive) const {
  char letter = asciiUpper(drive);
  if (letter < 'A' || letter > 'Z' || roots_[letter - 'A'].empty()) return std::nullopt;
  return roots_[letter - 'A'];
}

std::optional<DosPath> DriveMap::fromHost(const std::string& hostPath) const {
  std::optional<DosPath> best;
  std::size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = roots_[i];
    if (root.empty()) continue;
    bool holds = hostPath == root || root == "/" ||
                 (hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
                  hostPath[root.size()] == '/');
    if (!holds || (best && root.size() <= bestLength)) continue;
    DosPath path;
    path.drive = static_cast<char>('A' + i);
    std::string_view rest(hostPath);
    rest.remove_prefix(root == "/" ? 0 : root.size());
    applyComponents(rest, path.parts);
    best = path;
    bestLength = root.size();
  }
  return best;
}

DosPath DriveMap::currentDirectory() const {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) != nullptr) {
    if (auto path = fromHost(buffer)) return *path;
  }
  return DosPath{'C', {}};
}

DosPath DriveMap::absolute(std::string_view dosPath) const {
  return absolute(dosPath, currentDirectory());
}

DosPath DriveMap::absolute(std::string_view dosPath, const DosPath& current) const {
  DosPath out = current;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    out.drive = asciiUpper(dosPath[0]);
    if (out.drive != current.drive) out.parts.clear();
    dosPath.remove_prefix(2);
  }
  if (!dosPath.empty() && isSeparator(dosPath[0])) out.parts.clear();
  applyComponents(dosPath, out.parts);
  return out;
}

}  // namespace dos
