// The temporary drive C: of a test program: one fresh host directory,
// set as ZEBSCAN_DRIVE_C before main runs, so before the drive map is
// first read. Drive F: is /dev, which holds /dev/full for the disk-full
// cases. The drive is removed after the tests unless one failed, in which
// case its host path is printed.
//
// A test program gets the drive by calling testDriveRoot() anywhere; one
// that never does keeps the host's own drive map.
#pragma once

#include <string>

namespace test_support {

// The host directory of drive C:.
const std::string& testDriveRoot();

// A fresh, empty host directory `name` below the drive root (entries a
// test made read-only are removed too), made current; returns its path.
// Aborts the test program when drive C: is not the temporary drive, so
// that no test touches the host's root.
std::string freshDirectory(const std::string& name);

}  // namespace test_support
