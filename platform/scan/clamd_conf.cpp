#include "platform/scan/clamd_conf.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/dos/ascii_case.h"

namespace scan {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) + 1 - start);
}

// One option's value taken in; false when clamd would refuse it.
bool take(ClamdConf& conf, std::string_view option, std::string_view value) {
  const auto flag = [&](bool& into) {
    const std::optional<bool> b = clamdBoolean(value);
    if (b) into = *b;
    return b.has_value();
  };
  const auto size = [&](std::uint64_t& into) {
    const std::optional<std::uint64_t> n = clamdSize(value);
    if (n) into = *n;
    return n.has_value();
  };
  const auto number = [&](std::uint64_t& into) {  // a count: digits only
    const std::optional<std::uint64_t> n = clamdSize(value);
    const bool digits = n && value.back() >= '0' && value.back() <= '9';
    if (digits) into = *n;
    return digits;
  };
  bool encrypted = false;
  if (option == "LocalSocket") conf.localSocket = std::string(value);
  if (option == "TCPSocket") conf.tcpSocket = std::string(value);
  if (option == "TCPAddr") conf.tcpAddrs.emplace_back(value);
  if (option == "AlertExceedsMax") return flag(conf.alertExceedsMax);
  if (option == "ScanArchive") return flag(conf.scanArchive);
  if (option == "AlertEncryptedArchive" || option == "AlertEncrypted" ||
      option == "ArchiveBlockEncrypted") {
    // Any of them turns the alert on; clamd reads the older name as the
    // newer AlertEncrypted.
    if (!flag(encrypted)) return false;
    conf.alertEncryptedArchive = conf.alertEncryptedArchive || encrypted;
    return true;
  }
  if (option == "MaxFileSize") return size(conf.maxFileSize);
  if (option == "MaxScanSize") return size(conf.maxScanSize);
  if (option == "StreamMaxLength") return size(conf.streamMaxLength);
  if (option == "MaxRecursion") return number(conf.maxRecursion);
  if (option == "MaxFiles") return number(conf.maxFiles);
  return true;
}

}  // namespace

std::optional<bool> clamdBoolean(std::string_view value) {
  const std::string v = dos::asciiUpper(value);
  if (v == "YES" || v == "TRUE" || v == "1") return true;
  if (v == "NO" || v == "FALSE" || v == "0") return false;
  return std::nullopt;
}

std::optional<std::uint64_t> clamdSize(std::string_view value) {
  std::uint64_t unit = 1;
  if (!value.empty()) {
    switch (value.back()) {
      case 'K':
      case 'k':
        unit = 1u << 10;
        break;
      case 'M':
      case 'm':
        unit = 1u << 20;
        break;
      case 'G':
      case 'g':
        unit = 1u << 30;
        break;
      default:
        break;
    }
  }
  const std::string_view digits = unit == 1 ? value : value.substr(0, value.size() - 1);
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || n > (kMost - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > kMost / unit) return std::nullopt;
  return n * unit;
}

std::uint64_t ClamdConf::largestFile() const {
  return maxFileSize == 0 || maxFileSize > kClamdLargestFile ? kClamdLargestFile : maxFileSize;
}

ClamdConf parseClamdConf(std::string_view text) {
  ClamdConf conf;
  std::set<std::string, std::less<>> seen;  // only an option's first line counts
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t keyEnd = line.find_first_of(kBlanks);
    const std::string_view option = line.substr(0, keyEnd);
    const std::string_view value =
        keyEnd == std::string_view::npos ? std::string_view() : trimmed(line.substr(keyEnd));
    if (!seen.emplace(option).second && option != "TCPAddr") continue;
    if (!take(conf, option, value)) {
      conf.unreadable.push_back("line " + std::to_string(number + 1) + ": " + std::string(line));
    }
  }
  return conf;
}

ClamdConf readClamdConf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  ClamdConf conf = parseClamdConf(text.str());
  conf.path = path;
  conf.read = static_cast<bool>(in);
  return conf;
}

std::vector<std::string> missingAlertLines(const ClamdConf& conf) {
  std::vector<std::string> lines;
  if (!conf.alertExceedsMax) lines.push_back("AlertExceedsMax yes");
  if (!conf.alertEncryptedArchive) lines.push_back("AlertEncryptedArchive yes");
  if (!conf.scanArchive) lines.push_back("ScanArchive yes");
  return lines;
}

bool describes(const ClamdConf& conf, const ClamdAddress& address) {
  if (address.kind == ClamdAddress::Kind::kUnixSocket) {
    if (conf.localSocket.empty()) return false;
    // /var/run is /run on Debian: the same socket under either name.
    std::error_code a, b;
    const std::filesystem::path mine = std::filesystem::weakly_canonical(conf.localSocket, a);
    const std::filesystem::path theirs = std::filesystem::weakly_canonical(address.path, b);
    return conf.localSocket == address.path || (!a && !b && mine == theirs);
  }
  if (conf.tcpSocket.empty() || conf.tcpSocket != address.port) return false;
  if (address.host == "localhost" || address.host == "::1" || address.host.rfind("127.", 0) == 0) {
    return true;
  }
  for (const std::string& bound : conf.tcpAddrs) {
    if (bound == address.host) return true;
  }
  return false;
}

std::string clamdConfPath() {
  const char* value = std::getenv("ZEBSCAN_CLAMD_CONF");
  return value != nullptr && *value != '\0' ? value : kSystemClamdConf;
}

std::optional<ClamdConf> confDescribingAny(const std::vector<ClamdAddress>& addresses) {
  ClamdConf conf = readClamdConf(clamdConfPath());
  for (const ClamdAddress& address : addresses) {
    if (describes(conf, address)) return conf;
  }
  return std::nullopt;
}

}  // namespace scan
