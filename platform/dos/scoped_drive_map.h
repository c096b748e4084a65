// ScopedDriveMap: a drive map of a test's own, in place for the life of
// the object.
//
// Production code reads its map from the environment once; a test that
// needs a drive of its own (or two tests of one program that need two
// different drives) puts one in place with this instead of setting
// ZEBSCAN_DRIVE_X before the map is first read. Directories resolved
// through the map before are forgotten when it comes and when it goes, so
// that no host path of one map leaks into the other. Child processes are
// not affected: they read their map from the environment (ScopedEnv).
#pragma once

#include <string>

#include "platform/dos/drive_map.h"

namespace dos {

class ScopedDriveMap {
 public:
  // Puts `map` in place; the map in place before comes back at the end.
  explicit ScopedDriveMap(DriveMap map);
  // A map of the one drive `drive` on the host directory `hostDir`.
  ScopedDriveMap(char drive, const std::string& hostDir);
  ~ScopedDriveMap();
  ScopedDriveMap(const ScopedDriveMap&) = delete;
  ScopedDriveMap& operator=(const ScopedDriveMap&) = delete;

  const DriveMap& map() const { return map_; }

 private:
  DriveMap map_;
  const DriveMap* previous_;
};

}  // namespace dos
