// A temporary drive C: for the platform tests: one host directory per
// test program, set as ZEBSCAN_DRIVE_C before the drive map is first read.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dos::testing {

inline const std::string& testDriveRoot() {
  static const std::string root = [] {
    char pattern[] = "/tmp/zebscan-dos-XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("ZEBSCAN_DRIVE_C", dir.c_str(), 1);
    setenv("ZEBSCAN_DRIVE_F", "/dev", 1);  // device nodes: none of them is a file to DOS
    return std::filesystem::canonical(dir).string();
  }();
  return root;
}

// A fresh, empty host directory `name` below the drive root, made current.
inline std::string freshDirectory(const std::string& name) {
  std::string dir = testDriveRoot() + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (chdir(dir.c_str()) != 0) std::abort();
  return dir;
}

inline void writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dos::testing
