#include "platform/dos/lock_wait.h"

#include <ctime>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/stop_signals.h"

namespace dos {
namespace {

// Often enough that a check waits little past the other run's end, seldom
// enough that checks waiting together cost nothing.
constexpr long kPollNanoseconds = 250'000'000L;

std::int64_t monotonicNanoseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int uploadWaitSeconds() { return secondsSetting("ZEBSCAN_UPLOAD_WAIT_SECONDS", 600); }

std::unique_ptr<File> openOnceUnlocked(std::string_view dosPath, OpenMode mode, int seconds) {
  const std::int64_t deadline =
      monotonicNanoseconds() + static_cast<std::int64_t>(seconds) * 1'000'000'000LL;
  for (;;) {
    try {
      return File::open(dosPath, mode);
    } catch (const DosError& error) {
      if (error.code() != kPermissionDenied) throw;
    }
    if (pendingStopSignal() != 0 || monotonicNanoseconds() >= deadline) return nullptr;
    // A stop signal cuts the pause short (the handlers do not restart it).
    const struct timespec pause = {0, kPollNanoseconds};
    ::nanosleep(&pause, nullptr);
    if (pendingStopSignal() != 0) return nullptr;
  }
}

}  // namespace dos
