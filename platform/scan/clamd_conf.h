// A clamd's configuration file, as far as the run needs it: where that
// clamd listens, whether it alerts on what it cannot examine, and its
// limits.
//
// Debian's clamav-daemon reads /etc/clamav/clamd.conf, one "Option value"
// a line, "#" starting a comment; ZEBSCAN_CLAMD_CONF names another file
// (/dev/null: never use the system clamd). Read as clamd reads it (and
// as clamconf prints it; tests/clamd_conf_real_test.cpp holds the two
// side by side): blanks (spaces, tabs) before the option and between it
// and its value; a value in double quotes is what lies between them, the
// rest of the line ignored; any other value is the rest of the line
// without its trailing blanks (a carriage return stays in it). The first
// line of an option counts, but a bad value on a later one makes clamd
// refuse the file too. Booleans are yes/no, true/false or 1/0 in any
// letter case; sizes are bytes with an optional K, M or G suffix (units
// of 1024), a leading 0 making the number octal, a number too large the
// largest; counts are decimal, kept in 32 bits.
//
// A clamd with the default settings passes as clean what it cannot look
// into: an archive member past MaxFileSize or MaxScanSize, archives
// nested past MaxRecursion, an encrypted archive. AlertExceedsMax and
// AlertEncryptedArchive (or AlertEncrypted) make it report those as
// "Heuristics.Limits.Exceeded.*" and "Heuristics.Encrypted.*" instead;
// ScanArchive must not be off, or it never opens an archive at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan/clamd_address.h"

namespace scan {

inline constexpr char kSystemClamdConf[] = "/etc/clamav/clamd.conf";

// clamd scans no file beyond this size, whatever MaxFileSize says (0
// and larger values included).
inline constexpr std::uint64_t kClamdLargestFile = 2147483645;

struct ClamdConf {
  std::string path;   // the file read
  bool read = false;  // it could be opened
  std::string localSocket;
  std::string tcpSocket;              // the port, empty when none
  std::vector<std::string> tcpAddrs;  // the addresses it binds; empty: every one
  std::string user;                   // the User clamd runs as, empty when none

  bool alertExceedsMax = false;
  bool alertEncryptedArchive =
      false;  // AlertEncryptedArchive, AlertEncrypted or ArchiveBlockEncrypted
  bool scanArchive = true;

  // Limits as clamd applies them; 0 lifts the limit (MaxFileSize stays at
  // kClamdLargestFile even then).
  std::uint64_t maxFileSize = 100u << 20;
  std::uint64_t maxScanSize = 400u << 20;
  std::uint64_t streamMaxLength = 100u << 20;
  std::uint64_t maxRecursion = 17;
  std::uint64_t maxFiles = 10000;

  // Lines whose value clamd would refuse ("line 12: MaxFileSize 10X"):
  // a clamd running now was not started with this file as it stands.
  std::vector<std::string> unreadable;

  // The largest file clamd examines whole, as it applies MaxFileSize.
  std::uint64_t largestFile() const;
};

// The options of `text`, a clamd.conf's contents.
ClamdConf parseClamdConf(std::string_view text);

// The file at `path`; `read` false when it cannot be opened.
ClamdConf readClamdConf(const std::string& path);

// A clamd.conf value: a boolean or a size as clamd reads them.
std::optional<bool> clamdBoolean(std::string_view value);
std::optional<std::uint64_t> clamdSize(std::string_view value);
std::optional<std::uint64_t> clamdCount(std::string_view value);

// The lines to add for clamd to report what it cannot examine
// ("AlertExceedsMax yes", "AlertEncryptedArchive yes", "ScanArchive
// yes"); empty when it does.
std::vector<std::string> missingAlertLines(const ClamdConf& conf);

// Whether `conf` is the configuration of the clamd at `address`: its
// LocalSocket is that socket, or its TCPSocket that port on this machine.
bool describes(const ClamdConf& conf, const ClamdAddress& address);

// Whether the unix socket at `socketPath` is owned by the clamd user of
// `conf`: its User, else (clamd then runs as whoever started it) root or
// this process's user. Empty when it is, else why not. Only then may
// `conf` be taken for the settings of the clamd answering there: anyone
// may listen on a TCP port, or on a socket path where clamd is not.
std::string clamdUserProblem(const ClamdConf& conf, const std::string& socketPath);

// ZEBSCAN_CLAMD_CONF when set and not empty, else kSystemClamdConf.
std::string clamdConfPath();

// The configuration of `clamdConfPath()` when it describes one of
// `addresses`, for its limits; nullopt otherwise.
std::optional<ClamdConf> confDescribingAny(const std::vector<ClamdAddress>& addresses);

}  // namespace scan
