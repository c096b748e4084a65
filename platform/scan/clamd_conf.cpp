#include "platform/scan/clamd_conf.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/dos/ascii_case.h"

namespace scan {
namespace {

// clamd separates an option from its value by spaces or tabs, and takes
// those off the end of an unquoted value; a carriage return stays part of
// the value.
constexpr std::string_view kBlanks = " \t";

// The value as clamd takes it from the rest of the line after the option:
// blanks skipped; a value starting with a double quote is what lies up
// to the next one (the rest of the line ignored, a missing closing quote
// refused); any other is the rest of the line without its trailing
// blanks. nullopt when clamd refuses the line.
std::optional<std::string_view> lineValue(std::string_view rest) {
  const std::size_t start = rest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  if (rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    return rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find_last_not_of(kBlanks) + 1);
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
  const auto number = [&](std::uint64_t& into) {
    const std::optional<std::uint64_t> n = clamdCount(value);
    if (n) into = *n;
    return n.has_value();
  };
  bool encrypted = false;
  if (option == "LocalSocket") conf.localSocket = std::string(value);
  if (option == "TCPSocket") conf.tcpSocket = std::string(value);
  if (option == "TCPAddr") conf.tcpAddrs.emplace_back(value);
  if (option == "User") conf.user = std::string(value);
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

namespace {

// The digits of `text` in `base`, saturating at the largest signed
// 64-bit value as clamd's strtoll does; nullopt for an empty text or a
// digit outside the base.
std::optional<std::uint64_t> saturatedDigits(std::string_view text, unsigned base) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::int64_t>::max();
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c >= static_cast<char>('0' + base)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    n = n > (kMost - digit) / base ? kMost : n * base + digit;
  }
  return n;
}

}  // namespace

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
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // clamd reads a size as C does a number: a leading 0 makes it octal.
  const bool octal = digits.size() > 1 && digits.front() == '0';
  const std::optional<std::uint64_t> n = saturatedDigits(digits, octal ? 8 : 10);
  if (!n) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::int64_t>::max();
  return *n > kMost / unit ? kMost : *n * unit;
}

std::optional<std::uint64_t> clamdCount(std::string_view value) {
  // Decimal digits only, kept as clamd keeps them: in 32 bits.
  const std::optional<std::uint64_t> n = saturatedDigits(value, 10);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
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
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    const std::size_t keyEnd = line.find_first_of(kBlanks);
    const std::string_view option = line.substr(0, keyEnd);
    const std::optional<std::string_view> value =
        keyEnd == std::string_view::npos ? std::nullopt : lineValue(line.substr(keyEnd));
    // clamd refuses a bad value on any line of an option, a later one
    // included, though only the first line's value is used.
    ClamdConf scratch;
    const bool firstLine = seen.emplace(option).second || option == "TCPAddr";
    if (!value || !take(firstLine ? conf : scratch, option, *value)) {
      conf.unreadable.push_back("line " + std::to_string(number + 1) + ": " +
                                std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1)));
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

std::string clamdUserProblem(const ClamdConf& conf, const std::string& socketPath) {
  struct stat info;
  if (stat(socketPath.c_str(), &info) != 0) {
    return "cannot look at " + socketPath + ": " + std::strerror(errno);
  }
  if (!conf.user.empty()) {
    const passwd* user = getpwnam(conf.user.c_str());
    if (user != nullptr && user->pw_uid == info.st_uid) return "";
    return socketPath + " is owned by uid " + std::to_string(info.st_uid) + ", not by " +
           conf.user + ", the User of " + conf.path;
  }
  // Without a User line clamd stays the user that started it.
  if (info.st_uid == 0 || info.st_uid == geteuid()) return "";
  return socketPath + " is owned by uid " + std::to_string(info.st_uid) + ", neither root nor " +
         "this run's user, and " + conf.path + " names no User";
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
