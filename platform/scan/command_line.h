// The scanner's command line:
//
//   scan PATH... [/sub] [/bytes] [/report FILE] [/nomem]
//
// PATH is a DOS file pattern ("\ruzuvi\tempdir\*.*"), a directory (all of
// its files) or one file, resolved through the drive map. Switches are
// recognised in any letter case: /sub also scans every subdirectory,
// /report FILE writes the report to the DOS path FILE (standard output
// when absent), /bytes scans each file's bytes as they stand with nothing
// in them opened (a file that cannot be opened, such as an archive cut
// short, is still read whole), /nomem is accepted and does nothing (there is no memory
// scan to skip on this platform).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace scan {

struct ScanCommand {
  std::vector<std::string> targets;  // the PATH arguments, in order
  bool subdirectories = false;       // /sub
  bool bytesOnly = false;            // /bytes
  std::string reportPath;            // /report FILE; empty for standard output
};

// A command line the scanner cannot run; what() is the message for the
// operator.
class ScanUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws ScanUsageError for an
// unknown switch, /report without a file or given twice, or no PATH.
ScanCommand parseCommandLine(const std::vector<std::string>& args);

// The usage text shown with a ScanUsageError.
extern const char kUsage[];

}  // namespace scan
