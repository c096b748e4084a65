#include "platform/scan/clamd_conf.h"

#include <cstdlib>
#include <fstream>

namespace scan {

std::string localSocketOf(const std::string& path) {
  std::ifstream in(path);
  std::string socket;
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t keyEnd = line.find_first_of(" \t", start);
    if (keyEnd == std::string::npos || line.compare(start, keyEnd - start, "LocalSocket") != 0) {
      continue;
    }
    const std::size_t valueStart = line.find_first_not_of(" \t", keyEnd);
    const std::size_t valueEnd = line.find_last_not_of(" \t\r");
    if (valueStart != std::string::npos) {
      socket = line.substr(valueStart, valueEnd + 1 - valueStart);  // the last one counts
    }
  }
  return socket;
}

std::string clamdConfPath() {
  const char* value = std::getenv("ZEBSCAN_CLAMD_CONF");
  return value != nullptr && *value != '\0' ? value : kSystemClamdConf;
}

}  // namespace scan
