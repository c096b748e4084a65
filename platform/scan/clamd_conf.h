// The system clamd's socket, as its configuration file names it.
//
// Debian's clamav-daemon reads /etc/clamav/clamd.conf, one "Option value"
// a line, "#" starting a comment; "LocalSocket /run/clamav/clamd.ctl" is
// the unix socket it listens on. ZEBSCAN_CLAMD_CONF names another file
// (/dev/null: never use the system clamd).
#pragma once

#include <string>

namespace scan {

inline constexpr char kSystemClamdConf[] = "/etc/clamav/clamd.conf";

// The LocalSocket value of the configuration file at `path`; empty when
// the file cannot be read or names none.
std::string localSocketOf(const std::string& path);

// ZEBSCAN_CLAMD_CONF when set and not empty, else kSystemClamdConf.
std::string clamdConfPath();

}  // namespace scan
