// The archiver's command run in-process on the fuzz scratch archive, as the
// system runs it: what the pkunzip fuzz targets share.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/command_line.h"
#include "test_support/fuzz_support.h"

namespace fuzz_support {

// Runs pkunzip with `arguments`, every archive they name standing for the
// file at `hostPath`; returns the exit status, the output in `output`.
inline int runArchiverOn(const std::vector<std::string_view>& arguments,
                         const std::string& hostPath, std::string& output) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&buffer, &length);
  check(stream != nullptr, "memory stream opened");
  const int status = pkunzip::runPkunzip(
      arguments,
      [&hostPath](const std::string& dosPath) {
        pkunzip::ArchiveArgument argument;
        argument.dosName = dosPath;
        argument.hostPath = hostPath;
        return argument;
      },
      stream);
  std::fclose(stream);
  output.assign(buffer, length);
  free(buffer);
  return status;
}

}  // namespace fuzz_support
