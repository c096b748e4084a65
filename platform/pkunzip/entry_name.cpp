#include "platform/pkunzip/entry_name.h"

#include <cctype>
#include <cstring>

namespace pkunzip {

namespace {

bool cannotStandInDosName(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::strchr("\"*+,:;<=>?[]|", c) != nullptr;
}

bool namesNullDevice(const std::string& part) {
  const std::string base = part.substr(0, part.find('.'));
  return base.size() == 3 && std::toupper(static_cast<unsigned char>(base[0])) == 'N' &&
         std::toupper(static_cast<unsigned char>(base[1])) == 'U' &&
         std::toupper(static_cast<unsigned char>(base[2])) == 'L';
}

// "C:" in front of the first part, as a DOS or Windows archiver may store.
std::string_view withoutDrive(std::string_view raw) {
  if (raw.size() >= 2 && raw[1] == ':' && std::isalpha(static_cast<unsigned char>(raw[0]))) {
    return raw.substr(2);
  }
  return raw;
}

}  // namespace

std::string mapPart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return "";
  std::string out(part);
  for (char& c : out) {
    if (cannotStandInDosName(static_cast<unsigned char>(c))) c = '_';
  }
  if (out.front() == '.' || out.front() == ' ') out.front() = '_';
  if (out.back() == ' ') out.back() = '_';
  if (namesNullDevice(out)) out.front() = '_';
  return out;
}

EntryPath mapEntryName(std::string_view raw, EntryType type) {
  EntryPath path;
  raw = withoutDrive(raw);
  path.isDirectory =
      type == EntryType::kDirectory || (!raw.empty() && (raw.back() == '/' || raw.back() == '\\'));
  size_t start = 0;
  while (start <= raw.size()) {
    size_t stop = raw.find_first_of("/\\", start);
    if (stop == std::string_view::npos) stop = raw.size();
    std::string part = mapPart(raw.substr(start, stop - start));
    if (!part.empty()) path.parts.push_back(std::move(part));
    start = stop + 1;
  }
  // A file whose every part was dropped ("..", "") still needs a name.
  if (path.parts.empty() && !path.isDirectory) path.parts.push_back("_");
  return path;
}

std::string shortenedLeaf(std::string_view leaf) {
  const size_t dot = leaf.find('.');
  if (dot == std::string_view::npos || dot <= 8) return std::string(leaf);
  return std::string(leaf.substr(0, 8)) + std::string(leaf.substr(dot));
}

std::string EntryPath::listedName() const {
  std::string name;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) name += '/';
    name += parts[i];
  }
  if (isDirectory) name += '/';
  return name;
}

std::vector<std::string> EntryPath::extractedParts() const {
  std::vector<std::string> out = parts;
  if (!isDirectory && !out.empty()) {
    out.back() = asideLeaf.empty() ? shortenedLeaf(out.back()) : asideLeaf;
  }
  return out;
}

std::string EntryPath::extractedName() const {
  std::string name;
  for (const std::string& part : extractedParts()) {
    if (!name.empty()) name += '/';
    name += part;
  }
  return name;
}

}  // namespace pkunzip
