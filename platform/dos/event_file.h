// The events file: a host file named by ZEBSCAN_EVENTS that each run
// appends machine-readable lines to, for log shippers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The host path ZEBSCAN_EVENTS names, or nothing when it is unset or empty.
std::optional<std::string> eventFilePath();

enum class Durability {
  kCached,
  kOnDisk,  // written out to the disk before the call returns (fdatasync)
};

// Appends `line` and a line feed to the host file `hostPath` in one write,
// creating the file (mode 0644) when missing, so that lines of runs that
// share the file never interleave. Returns false when it could not.
bool appendEventLine(const std::string& hostPath, std::string_view line,
                     Durability durability = Durability::kCached);

// Writes out to the disk what was appended to the host file `hostPath`
// (fdatasync). Returns false when it could not.
bool syncEventFile(const std::string& hostPath);

// A new run id: 16 random hexadecimal digits, so that every line of one
// run can be told from those of others that share the file.
std::string newRunId();

// The name of this host (gethostname), "" when it cannot be had.
std::string hostName();

// The SHA-256 of the regular file `dosPath` in lower-case hexadecimal, or
// nothing when it cannot be read.
std::optional<std::string> fileSha256(std::string_view dosPath);

}  // namespace dos
