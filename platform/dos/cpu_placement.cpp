#include "platform/dos/cpu_placement.h"

#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace dos {
namespace {

struct Placement {
  bool active = false;  // keepToCurrentCpu took effect
  bool kept = false;    // kept to one CPU now
  cpu_set_t runCpus;    // what the run was allowed
  std::uint64_t waited = 0;
  std::uint64_t at = 0;
};

Placement& placement() {
  static Placement state;
  return state;
}

std::uint64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// Nanoseconds this process has waited on a run queue so far (the second
// field of /proc/self/schedstat).
std::optional<std::uint64_t> waitedNs() {
  std::FILE* file = std::fopen("/proc/self/schedstat", "re");
  if (file == nullptr) return std::nullopt;
  unsigned long long ran = 0, waited = 0;
  const int got = std::fscanf(file, "%llu %llu", &ran, &waited);
  std::fclose(file);
  if (got != 2) return std::nullopt;
  return waited;
}

bool keepToCpuNow() {
  const int cpu = sched_getcpu();
  if (cpu < 0 || !CPU_ISSET(cpu, &placement().runCpus)) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

void startLooking(Placement& p, std::uint64_t waited) {
  p.waited = waited;
  p.at = nowNs();
}

}  // namespace

void keepToCurrentCpu() {
  const char* setting = std::getenv("ZEBSCAN_ONE_CPU");
  if (setting != nullptr && std::string_view(setting) == "0") return;
  Placement& p = placement();
  const std::optional<std::uint64_t> waited = waitedNs();
  if (!waited || sched_getaffinity(0, sizeof p.runCpus, &p.runCpus) != 0 ||
      CPU_COUNT(&p.runCpus) < 2 || !keepToCpuNow()) {
    return;
  }
  std::string list;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &p.runCpus)) list += (list.empty() ? "" : ",") + std::to_string(i);
  }
  setenv("ZEBSCAN_RUN_CPUS", list.c_str(), 1);
  p.active = p.kept = true;
  startLooking(p, *waited);
}

void reviewCpuPlacement() {
  Placement& p = placement();
  if (!p.active) return;
  const std::optional<std::uint64_t> waited = waitedNs();
  if (!waited) return;
  const std::uint64_t elapsed = nowNs() - p.at;
  if (p.kept && (*waited - p.waited) * 10 > elapsed) {
    sched_setaffinity(0, sizeof p.runCpus, &p.runCpus);
    p.kept = false;
  } else if (!p.kept) {
    p.kept = keepToCpuNow();
  }
  startLooking(p, *waited);
}

void useEveryRunCpu() {
  const char* list = std::getenv("ZEBSCAN_RUN_CPUS");
  if (list == nullptr) return;
  cpu_set_t every;
  CPU_ZERO(&every);
  for (const char* at = list; *at != '\0';) {
    char* end = nullptr;
    const long cpu = std::strtol(at, &end, 10);
    if (end == at || cpu < 0 || cpu >= CPU_SETSIZE) return;  // not the run's list
    CPU_SET(static_cast<int>(cpu), &every);
    if (*end != ',' && *end != '\0') return;
    at = *end == ',' ? end + 1 : end;
  }
  if (CPU_COUNT(&every) > 0) sched_setaffinity(0, sizeof every, &every);
}

}  // namespace dos
