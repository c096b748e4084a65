#include "tools/child_command.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>

#include "dos/path_resolver.h"
#include "dos/process.h"
#include "run/run_error.h"
#include "run/screen.h"

namespace zebscan {
namespace {

bool isSpecial(unsigned char c) {
  static constexpr std::string_view kSpecial = " \t,;=<>\"*?&|/+";
  return c < 32 || c == 127 || kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string quoted(std::string_view value) {
  bool special = false;
  for (unsigned char c : value) special = special || isSpecial(c);
  if (!special) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string toolDirectory() {
  static const std::string tools = [] {
    std::string dir = dos::executableDirectory() + "/../libexec/zebscan";
    char buffer[PATH_MAX];
    return realpath(dir.c_str(), buffer) != nullptr ? std::string(buffer) : dir;
  }();
  return tools;
}

std::string interpreterPath() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr) {
    if (comspec[0] == '/') return comspec;
    return dos::resolvePath(comspec).path;
  }
  try {
    dos::HostPath command = dos::resolvePath("\\COMMAND.COM");
    if (command.exists) return command.path;
  } catch (const dos::DosError&) {
  }
  return toolDirectory() + "/zebcmd";
}

void runChildCommand(const std::string& line) {
  if (line.size() > kMaxCommandLine) throw RunError(dos::kIllegalFunctionCall);
  std::string program;
  try {
    program = interpreterPath();
  } catch (const dos::DosError&) {
    throw RunError(dos::kIllegalFunctionCall);
  }
  screen().flush();
  // A child's error messages reach the operator's standard error, except on
  // a terminal, where they would land over the live screen.
  static const dos::ChildErrors errors =
      isatty(STDERR_FILENO) ? dos::ChildErrors::kDiscard : dos::ChildErrors::kInherit;
  dos::runProgram(
      program, {"/C", line}, toolDirectory(),
      [](std::string_view output) { screen().writeChildOutput(output); }, errors);
}

}  // namespace zebscan
