#include "src/tools/child_command.h"

#include <climits>
#include <cstdlib>

#include "platform/dos/path_resolver.h"
#include "platform/dos/process.h"
#include "src/run/diagnostics.h"
#include "src/run/run_error.h"
#include "src/run/screen.h"
#include "src/tools/child_runner.h"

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
  return bundledInterpreterPath();
}

std::string bundledInterpreterPath() { return toolDirectory() + "/zebcmd"; }

void runChildCommand(const std::string& line) { runChildCommand(line, {}); }

void runChildCommand(const std::string& line, const std::vector<std::string>& environment) {
  if (line.size() > kMaxCommandLine) {
    throw RunError(dos::kIllegalFunctionCall,
                   "the command line \"" + line + "\" is longer than 124 characters");
  }
  screen().flush();
  const ChildResult result = childRunner().run(
      line, environment, [](std::string_view output) { screen().writeChildOutput(output); });
  // A child's error messages are the operator's: each line is passed on as
  // a diagnostic (held while the screen is live), never drawn over the
  // screen.
  const std::string& errors = result.errors;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string_view text(errors.data() + start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!text.empty()) diagnostics().say(text);
    start = end + 1;
  }
}

}  // namespace zebscan
