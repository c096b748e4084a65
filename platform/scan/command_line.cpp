#include "platform/scan/command_line.h"

#include <string_view>

namespace scan {
namespace {

bool sameSwitch(std::string_view arg, std::string_view name) {
  if (arg.size() != name.size()) return false;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    char c = arg[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

const char kUsage[] = "Usage: scan PATH... [/sub] [/bytes] [/report FILE] [/nomem]";

ScanCommand parseCommandLine(const std::vector<std::string>& args) {
  ScanCommand command;
  bool reportGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg.front() != '/') {
      if (!arg.empty()) command.targets.push_back(arg);
    } else if (sameSwitch(arg, "/sub")) {
      command.subdirectories = true;
    } else if (sameSwitch(arg, "/bytes")) {
      command.bytesOnly = true;
    } else if (sameSwitch(arg, "/nomem")) {
      // Nothing to do: there is no memory scan to skip.
    } else if (sameSwitch(arg, "/report")) {
      if (reportGiven) throw ScanUsageError("/report given twice");
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].front() == '/') {
        throw ScanUsageError("/report needs a file");
      }
      command.reportPath = args[++i];
      reportGiven = true;
    } else {
      throw ScanUsageError("unknown switch " + arg);
    }
  }
  if (command.targets.empty()) throw ScanUsageError("no path to scan");
  return command;
}

}  // namespace scan
