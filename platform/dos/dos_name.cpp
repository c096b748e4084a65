#include "platform/dos/dos_name.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <set>
#include <unordered_map>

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

// The digits of generation 0 hash the name alone; those of a further
// generation hash the name, a NUL byte (which no host name holds) and the
// generation's number, so no name's digits of one generation are those of
// another generation by construction.
std::string hashDigits(std::string_view name, int generation) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, name.size(), reinterpret_cast<const std::uint8_t*>(name.data()));
  if (generation > 0) {
    const std::string salt = std::string(1, '\0') + std::to_string(generation);
    sha256_update(&context, salt.size(), reinterpret_cast<const std::uint8_t*>(salt.data()));
  }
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

// The name as a Windows client saves it: dots, blanks (and control
// characters) at its end dropped, so "T.zip." and "T.zip " are "T.zip".
std::string_view clientName(std::string_view hostName) {
  while (!hostName.empty() && (hostName.back() == '.' || isBlankOrControl(hostName.back()))) {
    hostName.remove_suffix(1);
  }
  return hostName;
}

}  // namespace

bool needsAlias(std::string_view hostName) {
  if (hostName.size() > kLongestPlainName) return true;
  if (!hostName.empty() &&
      (hostName.front() == ' ' || hostName.back() == ' ' || hostName.back() == '.')) {
    return true;
  }
  for (char c : hostName) {
    if (c == ',' || c == '"' || c == '\\' || isControl(static_cast<unsigned char>(c))) return true;
  }
  return equalIgnoringCase(hostName.substr(0, hostName.find('.')), "NUL");
}

std::string aliasOf(std::string_view hostName) { return aliasOf(hostName, 0); }

std::string aliasOf(std::string_view hostName, int generation) {
  const std::string_view client = clientName(hostName);
  const std::size_t dot = extensionDot(client);
  const std::string_view stem = client.substr(0, dot);
  std::string alias;
  for (char c : stem) {
    if (alias.size() == kPrefixLength) break;
    if (isAliasCharacter(c)) alias += c;
  }
  alias += '~';
  alias += hashDigits(hostName, generation);
  if (dot != std::string_view::npos) {
    std::string_view extension = client.substr(dot + 1);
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

std::vector<std::string> possibleDosNames(std::string_view hostName) {
  std::vector<std::string> names;
  const bool aliased = needsAlias(hostName);
  if (!aliased && !hasAliasShape(hostName)) return names;
  if (!aliased) names.emplace_back(hostName);
  for (int generation = 0; generation <= kFurtherAliases; ++generation) {
    names.push_back(aliasOf(hostName, generation));
  }
  return names;
}

std::string visibleHostPath(std::string_view hostPath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : hostPath) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (isControl(byte)) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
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

std::vector<ShownName> dosNamesInDirectory(const std::vector<std::string>& hostNames,
                                           int furtherAliases) {
  constexpr int kShownAsItIs = -1;
  const std::size_t count = hostNames.size();
  std::vector<ShownName> shown(count);
  std::vector<int> generation(count, kShownAsItIs);
  // Entries by the upper-case DOS name they show, for names of alias form
  // only: any other name is resolved by its host name, where the exact
  // name wins, so it never stands for two entries.
  std::unordered_map<std::string, std::vector<std::size_t>> showing;
  std::set<std::string> crowded;  // DOS names that two entries show
  auto show = [&](std::size_t i) {
    shown[i].dosName =
        generation[i] == kShownAsItIs ? hostNames[i] : aliasOf(hostNames[i], generation[i]);
    if (generation[i] == kShownAsItIs && !hasAliasShape(hostNames[i])) return;
    const std::string key = asciiUpper(shown[i].dosName);
    std::vector<std::size_t>& entries = showing[key];
    entries.push_back(i);
    if (entries.size() > 1) crowded.insert(key);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (needsAlias(hostNames[i])) generation[i] = 0;
    show(i);
  }
  // Round by round, every DOS name that two entries show is taken from
  // some of them: from the names shown as they are (those copy another's
  // alias), else from every entry (their aliases agree) until the further
  // aliases run out. Each round decides on the names as they stood at its
  // start, so the outcome does not depend on the order of the entries.
  while (!crowded.empty()) {
    std::vector<std::size_t> moving;
    std::vector<std::string> left;  // names some entries left this round
    for (const std::string& key : crowded) {
      const std::vector<std::size_t>& entries = showing[key];
      if (entries.size() < 2) continue;
      const bool copies = std::any_of(entries.begin(), entries.end(),
                                      [&](std::size_t i) { return generation[i] == kShownAsItIs; });
      const std::size_t before = moving.size();
      for (std::size_t i : entries) {
        if (copies ? generation[i] == kShownAsItIs : generation[i] < furtherAliases) {
          moving.push_back(i);
        }
      }
      if (moving.size() > before) left.push_back(key);
    }
    crowded.clear();
    for (std::size_t i : moving) {
      std::vector<std::size_t>& entries = showing[asciiUpper(shown[i].dosName)];
      entries.erase(std::find(entries.begin(), entries.end(), i));
      generation[i] += 1;
      show(i);
    }
    // Those that stayed (aliases a copy agreed with) may still share it.
    for (const std::string& key : left) {
      if (showing[key].size() > 1) crowded.insert(key);
    }
  }
  for (auto& [key, entries] : showing) {
    if (entries.size() < 2) continue;
    for (std::size_t i : entries) shown[i].ambiguous = true;
  }
  return shown;
}

}  // namespace dos
