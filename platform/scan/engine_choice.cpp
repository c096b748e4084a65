#include "platform/scan/engine_choice.h"

#include <clamav.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/scan/clamav_engine.h"
#include "platform/scan/engine_limits.h"

namespace scan {
namespace {

// The extensions cl_load() reads from a database directory.
constexpr std::array<std::string_view, 32> kDatabaseExtensions = {
    ".cvd", ".cld", ".cud", ".db",  ".hdb", ".hdu", ".hsb",  ".hsu", ".mdb",  ".mdu", ".msb",
    ".msu", ".ndb", ".ndu", ".ldb", ".ldu", ".idb", ".cdb",  ".cbc", ".crb",  ".cat", ".fp",
    ".sfp", ".wdb", ".pdb", ".gdb", ".ftm", ".ign", ".ign2", ".yar", ".yara", ".imp"};

// Those of them whose signatures can report a file.
constexpr std::array<std::string_view, 15> kDetectingExtensions = {
    ".cvd", ".cld", ".cud", ".db",  ".hdb", ".hsb",  ".mdb", ".msb",
    ".ndb", ".ldb", ".cdb", ".cbc", ".yar", ".yara", ".imp"};

bool endsWithAny(std::string_view name, const auto& extensions) {
  for (std::string_view ext : extensions) {
    if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return true;
  }
  return false;
}

unsigned int countOf(const std::string& file) {
  unsigned int count = 0;
  if (cl_countsigs(file.c_str(), CL_COUNTSIGS_ALL, &count) != CL_SUCCESS) return 0;
  return count;
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

bool isDatabaseFile(std::string_view name) { return endsWithAny(name, kDatabaseExtensions); }

bool isDetectingFile(std::string_view name) { return endsWithAny(name, kDetectingExtensions); }

bool holdsDatabase(const std::string& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && isDetectingFile(it->path().filename().string())) {
      return true;
    }
  }
  return false;
}

unsigned int detectingSignatures(const std::string& database) {
  std::error_code ec;
  if (!std::filesystem::is_directory(database, ec)) {
    return isDetectingFile(std::filesystem::path(database).filename().string()) ? countOf(database)
                                                                                : 0;
  }
  unsigned int count = 0;
  for (std::filesystem::directory_iterator it(database, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && isDetectingFile(it->path().filename().string())) {
      count += countOf(it->path().string());
    }
  }
  return count;
}

std::string chooseSignatures(const char* configured, const std::string& systemDir,
                             const std::string& freshclamProgram) {
  if (configured != nullptr && *configured != '\0') return configured;
  if (holdsDatabase(systemDir)) return systemDir;
  std::error_code ec;
  // With freshclam there, what is missing is its first download.
  const std::string fetch =
      std::filesystem::is_regular_file(freshclamProgram, ec)
          ? "run freshclam (as root) to fetch it, and check that its service runs (systemctl "
            "status clamav-freshclam)"
          : "install Debian's clamav-freshclam (apt-get install clamav-freshclam) and run "
            "freshclam to fetch it";
  throw EngineStartError("no virus database: " + systemDir + " holds no ClamAV database; " + fetch +
                         ", or name a database with ZEBSCAN_SIGNATURES");
}

std::unique_ptr<ClamavEngine> loadEngine(const std::string& temporaryDirectory,
                                         std::string& signatures) {
  signatures = chooseSignatures(environment("ZEBSCAN_SIGNATURES"), cl_retdbdir());
  ClamavEngine::Settings settings;
  settings.limits = limitsFromEnvironment();
  settings.temporaryDirectory = temporaryDirectory;
  return ClamavEngine::load(signatures, settings);
}

}  // namespace scan
