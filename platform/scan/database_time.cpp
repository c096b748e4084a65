#include "platform/scan/database_time.h"

#include <clamav.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/scan/engine_choice.h"

namespace scan {
namespace {

bool signedDatabase(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".cvd" || ext == ".cld";
}

}  // namespace

std::time_t databaseTime(const std::string& path) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file(ec) && isDatabaseFile(it->path().filename().string())) {
        files.push_back(it->path());
      }
    }
  } else {
    files.emplace_back(path);
  }
  std::time_t built = 0, modified = 0;
  for (const std::filesystem::path& file : files) {
    if (signedDatabase(file)) {
      if (cl_cvd* head = cl_cvdhead(file.c_str())) {
        built = std::max<std::time_t>(built, head->stime);
        cl_cvdfree(head);
      }
    }
    struct stat info;
    if (stat(file.c_str(), &info) == 0) modified = std::max<std::time_t>(modified, info.st_mtime);
  }
  return built != 0 ? built : modified;
}

}  // namespace scan
