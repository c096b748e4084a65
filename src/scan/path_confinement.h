// Path confinement: the cleanup deletes files and removes directories whose
// paths come from archive entry names (through the kill lists) and from
// directory listings. Such a path is acted on only inside the area it
// belongs to, so that no entry name such as "..\..\RUZUVI.CFG" reaches the
// system's own files or anything outside the home directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/drive_map.h"

namespace zebscan {

// Whether `path` and `area`, both absolute and normalised, name the same
// directory: same drive, same components without regard to ASCII letter
// case.
bool samePath(const dos::DosPath& path, const dos::DosPath& area);

// Whether `path` lies below `area` (strictly inside it, at any depth).
bool liesBelow(const dos::DosPath& path, const dos::DosPath& area);

// Which paths of an area may be acted on.
enum class Confinement {
  kBelow,        // strictly inside the area
  kAreaOrBelow,  // the area itself too
};

// `listedPath` made absolute against the current drive and directory,
// with "." and ".." resolved, as the text to act on ("C:\RUZUVI\TEMPDIR\A")
// when it lies below `area` (a path on the current drive, as
// home::kWorkDirectory), or is `area` with Confinement::kAreaOrBelow; nothing
// otherwise. "*" and "?" are ordinary characters here. Raises no error.
std::optional<std::string> confinedPath(std::string_view listedPath, std::string_view area,
                                        Confinement confinement = Confinement::kBelow);

}  // namespace zebscan
