#include "platform/zebcmd/path_pattern.h"

#include "platform/dos/directory.h"

namespace zebcmd {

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
  return pattern.text.empty() || dos::matchesPattern(name, pattern.text, &pattern.literal);
}

std::string joinDosPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  const bool needsSlash =
      !path.empty() && path.back() != '\\' && !(path.size() == 2 && path[1] == ':');
  if (needsSlash) path.push_back('\\');
  path += name;
  return path;
}

}  // namespace zebcmd
