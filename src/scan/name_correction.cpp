#include "src/scan/name_correction.h"

#include <algorithm>

#include "src/run/home_layout.h"
#include "src/run/number_read.h"

namespace zebscan {
namespace {

// The longest name part before the first "." that the archiver keeps.
constexpr std::size_t kNamePartLength = 8;

bool endsWith(std::string_view text, char last) { return !text.empty() && text.back() == last; }

std::string backslashed(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace

bool isFileEntry(std::string_view attrField) { return endsWith(attrField, '-'); }

bool isDirectoryEntry(std::string_view lengthField, std::string_view attrField) {
  return numberRead(lengthField) == 0 && endsWith(attrField, 'D');
}

std::optional<std::string> correctedName(std::string_view entryName, std::string_view attrField) {
  if (!isFileEntry(attrField)) return std::nullopt;
  // 1-based positions: the name start is that of the last path part, the
  // dot position that of the first "." in it (0 when it has none). The
  // walk goes from the end towards the start and stops at the last "/".
  std::size_t dotPosition = 0;
  std::size_t nameStart = 1;
  for (std::size_t at = entryName.size(); at >= 1; --at) {
    const char c = entryName[at - 1];
    if (c == '.') dotPosition = at;
    if (c == '/') {
      nameStart = at + 1;
      break;
    }
  }
  if (dotPosition < nameStart || dotPosition - nameStart <= kNamePartLength) return std::nullopt;
  return std::string(entryName.substr(0, nameStart - 1 + kNamePartLength)) +
         std::string(entryName.substr(dotPosition - 1));
}

std::string killFileLine(std::string_view entryName) {
  return std::string(home::kWorkDirectory) + "\\" + backslashed(entryName);
}

std::string killDirectoryLine(std::string_view entryName) {
  std::string line = std::string(home::kWorkDirectoryLowerCase) + "\\" + backslashed(entryName);
  line.pop_back();
  return line;
}

}  // namespace zebscan
