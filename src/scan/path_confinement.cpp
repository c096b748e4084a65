#include "src/scan/path_confinement.h"

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"

namespace zebscan {
namespace {

// Whether the first components of `path` are those of `area`.
bool startsWith(const dos::DosPath& path, const dos::DosPath& area) {
  if (dos::asciiUpper(path.drive) != dos::asciiUpper(area.drive) ||
      path.parts.size() < area.parts.size()) {
    return false;
  }
  for (std::size_t i = 0; i < area.parts.size(); ++i) {
    if (!dos::equalIgnoringCase(path.parts[i], area.parts[i])) return false;
  }
  return true;
}

}  // namespace

bool samePath(const dos::DosPath& path, const dos::DosPath& area) {
  return path.parts.size() == area.parts.size() && startsWith(path, area);
}

bool liesBelow(const dos::DosPath& path, const dos::DosPath& area) {
  return path.parts.size() > area.parts.size() && startsWith(path, area);
}

std::optional<std::string> confinedPath(std::string_view listedPath, std::string_view area,
                                        Confinement confinement) {
  try {
    const dos::DriveMap& map = dos::DriveMap::instance();
    const dos::DosPath path = map.absolute(listedPath);
    const dos::DosPath areaPath = map.absolute(area);
    const bool inside = liesBelow(path, areaPath) ||
                        (confinement == Confinement::kAreaOrBelow && samePath(path, areaPath));
    if (!inside) return std::nullopt;
    // The normalised text, not the listed one: what was checked is what
    // gets deleted.
    return path.text();
  } catch (const dos::DosError&) {
    return std::nullopt;
  }
}

}  // namespace zebscan
