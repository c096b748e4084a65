// When a ClamAV database was made, for the age the run reports.
#pragma once

#include <ctime>
#include <string>

namespace scan {

// For the database file or directory at `path`: the newest build time in
// the headers of its .cvd and .cld files (freshclam's downloads); when it
// holds none, the newest modification time of its database files. 0 when
// neither can be read.
std::time_t databaseTime(const std::string& path);

}  // namespace scan
