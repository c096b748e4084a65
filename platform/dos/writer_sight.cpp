#include "platform/dos/writer_sight.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_io.h"
#include "platform/dos/path_resolver.h"

namespace dos {
namespace {

// The effective capabilities of this process, from the "CapEff:" line of
// /proc/self/status; none when it cannot be read.
std::uint64_t effectiveCapabilities() {
  std::ifstream status("/proc/self/status");
  constexpr std::string_view kLabel = "CapEff:";
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(kLabel)) continue;
    const std::size_t start = line.find_first_not_of(" \t", kLabel.size());
    if (start == std::string::npos) return 0;
    std::uint64_t bits = 0;
    const auto [end, error] =
        std::from_chars(line.data() + start, line.data() + line.size(), bits, 16);
    (void)end;
    return error == std::errc() ? bits : 0;
  }
  return 0;
}

bool has(std::uint64_t capabilities, int capability) {
  return (capabilities >> capability & 1U) != 0;
}

}  // namespace

WriterSight writerSightIn(std::string_view dosDir) {
  struct stat st;
  try {
    const HostPath host = resolvePath(dosDir);
    if (!host.exists || hostStat(host.path.c_str(), &st) != 0) return WriterSight::kEveryWriter;
  } catch (const DosError&) {
    return WriterSight::kEveryWriter;
  }
  const bool othersMakeFiles = st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (!othersMakeFiles) return WriterSight::kEveryWriter;
  const std::uint64_t capabilities = effectiveCapabilities();
  if (has(capabilities, CAP_LEASE) || has(capabilities, CAP_SYS_PTRACE)) {
    return WriterSight::kEveryWriter;
  }
  return WriterSight::kOwnUsersOnly;
}

}  // namespace dos
