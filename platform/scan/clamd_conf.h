// A clamd's configuration file, as far as the run needs it: where that
// clamd listens, whether it alerts on what it cannot examine, and its
// limits.
//
// Debian's clamav-daemon reads /etc/clamav/clamd.conf, one "Option value"
// a line, "#" starting a comment; ZEBSCAN_CLAMD_CONF names another file
// (/dev/null: never use the system clamd). Read as clamd reads it: the
// first line of an option counts, booleans are yes/no, true/false or 1/0
// in any letter case, sizes are bytes with an optional K, M or G suffix
// (units of 1024).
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

  // Whether the file sets a socket, as the configuration of a running
  // clamd must.
  bool namesAClamd() const { return !localSocket.empty() || !tcpSocket.empty(); }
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

// The lines to add for clamd to report what it cannot examine
// ("AlertExceedsMax yes", "AlertEncryptedArchive yes", "ScanArchive
// yes"); empty when it does.
std::vector<std::string> missingAlertLines(const ClamdConf& conf);

// Whether `conf` is the configuration of the clamd at `address`: its
// LocalSocket is that socket, or its TCPSocket that port on this machine.
bool describes(const ClamdConf& conf, const ClamdAddress& address);

// ZEBSCAN_CLAMD_CONF when set and not empty, else kSystemClamdConf.
std::string clamdConfPath();

// The configuration of `clamdConfPath()` when it describes one of
// `addresses`, for its limits; nullopt otherwise.
std::optional<ClamdConf> confDescribingAny(const std::vector<ClamdAddress>& addresses);

}  // namespace scan
