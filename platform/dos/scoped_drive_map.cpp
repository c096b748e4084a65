#include "platform/dos/scoped_drive_map.h"

#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

DriveMap oneDrive(char drive, const std::string& hostDir) {
  DriveMap map;
  map.setRoot(drive, hostDir);
  return map;
}

}  // namespace

ScopedDriveMap::ScopedDriveMap(DriveMap map)
    : map_(std::move(map)), previous_(DriveMap::setForTesting(&map_)) {
  forgetResolvedDirectories();
}

ScopedDriveMap::ScopedDriveMap(char drive, const std::string& hostDir)
    : ScopedDriveMap(oneDrive(drive, hostDir)) {}

ScopedDriveMap::~ScopedDriveMap() {
  DriveMap::setForTesting(previous_);
  forgetResolvedDirectories();
}

}  // namespace dos
