// The drive map: DOS drive letters mapped to host directories.
//
// Drive X: maps to the host directory named by ZEBSCAN_DRIVE_X; drive C:
// maps to "/" when ZEBSCAN_DRIVE_C is unset. The current drive and its
// current directory are derived from the host working directory: the
// mapped drive whose root holds it (the deepest root wins), or C:\ when
// no root does. Child processes inherit the map through the environment.
//
// A test may put a map of its own in place of the environment's for a
// while (ScopedDriveMap, scoped_drive_map.h); that map is this process's
// alone, since a child reads its map from the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// An absolute DOS path, already normalised: "." and ".." applied and no
// part leaving the drive root. `parts` are the components below the root
// as written (letter case kept).
struct DosPath {
  char drive = 'C';
  std::vector<std::string> parts;

  // "C:\RUZUVI\TEMPDIR" ("C:\" for the root).
  std::string text() const;
};

class DriveMap {
 public:
  // Reads ZEBSCAN_DRIVE_A .. ZEBSCAN_DRIVE_Z from the environment. Roots
  // are canonicalised so that the host working directory can be matched.
  static DriveMap fromEnvironment();

  // The process-wide map: the one a test has put in place, else the one
  // read from the environment on first use.
  static const DriveMap& instance();

  // Puts `map` in place of the environment's until the next call (nullptr
  // puts the environment's back) and returns the map in place before, if
  // it was a test's. `map` must outlive its time in place. Resolved
  // directories are not forgotten here: ScopedDriveMap does both.
  static const DriveMap* setForTesting(const DriveMap* map);

  // Host directory of `drive` (upper or lower case), if mapped.
  std::optional<std::string> hostRoot(char drive) const;

  // The current drive letter and the current directory on it, taken from
  // the host working directory at the time of the call.
  DosPath currentDirectory() const;

  // Makes `dosPath` absolute against the current drive and directory and
  // normalises it. A drive letter without a backslash after the colon is
  // relative to that drive's root unless it is the current drive.
  DosPath absolute(std::string_view dosPath) const;
  // The same against a given current directory.
  DosPath absolute(std::string_view dosPath, const DosPath& current) const;

  // The DOS path of a host path that lies below a mapped root, if any.
  std::optional<DosPath> fromHost(const std::string& hostPath) const;

  // Maps `drive` to `hostDir`, canonicalised.
  void setRoot(char drive, const std::string& hostDir);

 private:
  std::string roots_[26];
};

}  // namespace dos
