#include "platform/dos/dos_name.h"

#include <nettle/sha2.h>

#include "platform/dos/ascii_case.h"

namespace dos {
namespace {

constexpr std::size_t kPrefixLength = 6;
constexpr std::size_t kHashDigits = 16;
constexpr std::size_t kLongestExtension = 10;

bool isControl(unsigned char c) { return (c >= 1 && c < 32) || c == 127; }

// A character that no list file or command line treats specially.
bool isAliasCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool allAliasCharacters(std::string_view text) {
  for (char c : text) {
    if (!isAliasCharacter(c)) return false;
  }
  return true;
}

// Position of the "." that starts the extension, or npos; a "." at the
// start of the name does not.
std::size_t extensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

std::string hashDigits(std::string_view name) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, name.size(), reinterpret_cast<const std::uint8_t*>(name.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < kHashDigits / 2; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

bool isBlankOrControl(char c) { return c == ' ' || isControl(static_cast<unsigned char>(c)); }

}  // namespace

bool needsAlias(std::string_view hostName) {
  if (hostName.size() > kLongestPlainName) return true;
  if (!hostName.empty() && (hostName.front() == ' ' || hostName.back() == ' ')) return true;
  for (char c : hostName) {
    if (c == ',' || c == '"' || c == '\\' || isControl(static_cast<unsigned char>(c))) return true;
  }
  return equalIgnoringCase(hostName.substr(0, hostName.find('.')), "NUL");
}

std::string aliasOf(std::string_view hostName) {
  const std::size_t dot = extensionDot(hostName);
  const std::string_view stem = hostName.substr(0, dot);
  std::string alias;
  for (char c : stem) {
    if (alias.size() == kPrefixLength) break;
    if (isAliasCharacter(c)) alias += c;
  }
  alias += '~';
  alias += hashDigits(hostName);
  if (dot != std::string_view::npos) {
    std::string_view extension = hostName.substr(dot + 1);
    while (!extension.empty() && isBlankOrControl(extension.front())) extension.remove_prefix(1);
    while (!extension.empty() && isBlankOrControl(extension.back())) extension.remove_suffix(1);
    if (!extension.empty() && extension.size() <= kLongestExtension &&
        allAliasCharacters(extension)) {
      alias += '.';
      alias += extension;
    }
  }
  return alias;
}

std::string dosNameOf(std::string_view hostName) {
  return needsAlias(hostName) ? aliasOf(hostName) : std::string(hostName);
}

bool hasAliasShape(std::string_view name) {
  const std::size_t tilde = name.find('~');
  if (tilde == std::string_view::npos || tilde > kPrefixLength) return false;
  if (!allAliasCharacters(name.substr(0, tilde))) return false;
  std::string_view rest = name.substr(tilde + 1);
  if (rest.size() < kHashDigits) return false;
  for (std::size_t i = 0; i < kHashDigits; ++i) {
    if (!isHexDigit(rest[i])) return false;
  }
  rest.remove_prefix(kHashDigits);
  if (rest.empty()) return true;
  rest.remove_prefix(1);
  return name[tilde + 1 + kHashDigits] == '.' && !rest.empty() &&
         rest.size() <= kLongestExtension && allAliasCharacters(rest);
}

}  // namespace dos
