// The in-run engine's limits, set from the environment:
//
//   ZEBSCAN_SCAN_MAX_FILESIZE   bytes of one file (or archive member) scanned at most
//   ZEBSCAN_SCAN_MAX_SCANSIZE   bytes scanned at most within one file, its members together
//   ZEBSCAN_SCAN_MAX_RECURSION  archives nested at most this deep
//   ZEBSCAN_SCAN_MAX_FILES      members of one file at most
//
// Unset or empty: ClamAV's default. 0 lifts the limit. A file beyond a
// limit is not examined, and so counts as possibly infected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scan {

struct EngineLimit {
  const char* variable;   // "ZEBSCAN_SCAN_MAX_FILESIZE"
  const char* heuristic;  // the last part of ClamAV's "Heuristics.Limits.Exceeded.MaxFileSize"
};

inline constexpr std::array<EngineLimit, 4> kEngineLimits = {{
    {"ZEBSCAN_SCAN_MAX_FILESIZE", "MaxFileSize"},
    {"ZEBSCAN_SCAN_MAX_SCANSIZE", "MaxScanSize"},
    {"ZEBSCAN_SCAN_MAX_RECURSION", "MaxRecursion"},
    {"ZEBSCAN_SCAN_MAX_FILES", "MaxFiles"},
}};

// The values set, in the order of kEngineLimits. Throws EngineStartError
// for a value that is not a decimal number (or too large for its limit).
std::array<std::optional<std::uint64_t>, 4> limitsFromEnvironment();

// Whose limit a file went beyond: the in-run engine's (set as above) or
// a clamd's (set in its clamd.conf).
enum class LimitOwner { kInRunEngine, kClamd };

// For ClamAV's name of a limit heuristic ("Heuristics.Limits.Exceeded.
// MaxFileSize"), the reason the file was not examined ("beyond the
// engine's limit MaxFileSize (ZEBSCAN_SCAN_MAX_FILESIZE)"); empty for any
// other name.
std::string limitReason(std::string_view foundName, LimitOwner owner);

// Seconds that connecting and every send and receive with clamd or the
// scan service may take: ZEBSCAN_SCAN_TIMEOUT, 120 when unset. Throws
// EngineStartError for a value that is not a number from 1 to 86400.
int scanTimeoutSeconds();

}  // namespace scan
