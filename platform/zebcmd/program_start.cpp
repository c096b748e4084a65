#include "platform/zebcmd/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/dos/child_start.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace zebcmd {

namespace {

bool isExecutable(const std::string& path) {
  struct stat info {};
  return dos::hostStat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> searchPath(std::string_view name, std::string_view pathList) {
  while (!pathList.empty()) {
    const std::size_t colon = pathList.find(':');
    const std::string_view directory = pathList.substr(0, colon);
    pathList = colon == std::string_view::npos ? std::string_view{} : pathList.substr(colon + 1);
    if (!directory.starts_with('/')) continue;
    std::string candidate(directory);
    if (!candidate.ends_with('/')) candidate += '/';
    candidate += name;
    if (isExecutable(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findProgram(std::string_view commandWord, const char* pathList) {
  if (commandWord.empty() || commandWord.find('/') != std::string_view::npos) return std::nullopt;
  if (commandWord.find_first_of("\\:") != std::string_view::npos) {
    try {
      const dos::HostPath host = dos::resolvePath(commandWord);
      if (host.exists && isExecutable(host.path)) return host.path;
    } catch (const dos::DosError&) {
    }
    return std::nullopt;
  }
  if (pathList == nullptr) return std::nullopt;
  if (auto found = searchPath(commandWord, pathList)) return found;
  std::string lower(commandWord);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (lower == commandWord) return std::nullopt;
  return searchPath(lower, pathList);
}

std::vector<std::string> programArguments(const CommandLine& line) {
  std::vector<std::string> arguments;
  arguments.reserve(line.tokens.size());
  for (const Token& token : line.tokens) {
    arguments.push_back(token.kind == TokenKind::kSwitch ? "/" + token.word.text : token.word.text);
  }
  return arguments;
}

void startProgram(const std::string& program, const CommandLine& line) {
  std::vector<std::string> arguments = programArguments(line);
  std::vector<char*> argv = dos::pointers(arguments);
  std::fflush(stdout);
  ::execv(program.c_str(), argv.data());
}

}  // namespace zebcmd
