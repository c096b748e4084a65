#include "path_pattern.h"

namespace zebcmd {

namespace {

bool isWild(const Word& pattern, std::size_t i, char wildcard) {
  return pattern.text[i] == wildcard && !pattern.literal[i];
}

// Glob match of `name` against the first `length` bytes of `pattern`,
// backtracking to the last "*" only (enough, since "*" matches any run).
bool globMatch(std::string_view name, const Word& pattern, std::size_t length) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starP = std::string::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < length && isWild(pattern, p, '*')) {
      starP = p++;
      starN = n;
    } else if (p < length &&
               (isWild(pattern, p, '?') || foldCase(pattern.text[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < length && isWild(pattern, p, '*')) ++p;
  return p == length;
}

}  // namespace

PathPattern splitPathPattern(const Word& argument) {
  const std::string& text = argument.text;
  const bool drive = text.size() >= 2 && text[1] == ':';
  const std::size_t slash = text.rfind('\\');
  std::size_t nameStart = 0;
  PathPattern result;
  if (slash != std::string::npos) {
    nameStart = slash + 1;
    // A root keeps its backslash: "\" and "C:\".
    const bool root = slash == 0 || (drive && slash == 2);
    result.directory = text.substr(0, root ? slash + 1 : slash);
  } else if (drive) {
    nameStart = 2;
    result.directory = text.substr(0, 2);
  }
  result.name.text = text.substr(nameStart);
  result.name.literal.assign(argument.literal.begin() + static_cast<std::ptrdiff_t>(nameStart),
                             argument.literal.end());
  return result;
}

std::string directoryForResolve(const PathPattern& pattern) {
  return pattern.directory.empty() ? std::string(".") : pattern.directory;
}

bool matchesName(std::string_view name, const Word& pattern) {
  if (pattern.text.empty()) return true;
  const std::size_t length = pattern.text.size();
  if (globMatch(name, pattern, length)) return true;
  const bool trailingDotStar =
      length >= 2 && isWild(pattern, length - 1, '*') && pattern.text[length - 2] == '.';
  return trailingDotStar && name.find('.') == std::string_view::npos &&
         globMatch(name, pattern, length - 2);
}

std::string joinDosPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  const bool needsSlash =
      !path.empty() && path.back() != '\\' && !(path.size() == 2 && path[1] == ':');
  if (needsSlash) path.push_back('\\');
  path += name;
  return path;
}

bool listableName(std::string_view name) {
  return name.find_first_of("\\\r\n\x1a") == std::string_view::npos;
}

}  // namespace zebcmd
