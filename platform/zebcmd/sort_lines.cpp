#include "platform/zebcmd/sort_lines.h"

#include <algorithm>

#include "platform/dos/ascii_case.h"

namespace zebcmd {

namespace {

bool foldedLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(dos::asciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(dos::asciiUpper(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  const std::size_t end = text.find('\x1a');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::string sortLines(std::string_view text, SortDirection direction) {
  std::vector<std::string_view> lines = splitLines(text);
  if (direction == SortDirection::kAscending) {
    std::stable_sort(lines.begin(), lines.end(), foldedLess);
  } else {
    std::stable_sort(lines.begin(), lines.end(),
                     [](std::string_view a, std::string_view b) { return foldedLess(b, a); });
  }
  std::string out;
  std::size_t size = 0;
  for (const std::string_view line : lines) size += line.size() + 2;
  out.reserve(size);
  for (const std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace zebcmd
