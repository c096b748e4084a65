#include "platform/dos/cpu_placement.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos/process.h"

namespace dos {
namespace {

std::string childCpus() {
  std::string out;
  runProgram("/bin/grep", {"Cpus_allowed_list", "/proc/self/status"}, "",
             [&](std::string_view bytes) { out += bytes; });
  return out;
}

int allowedCpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Keeps this process busy for `ms` milliseconds of wall time.
void spin(int ms) {
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < ms);
}

// One test, since the placement is the process's own: kept to one CPU,
// its children with it; let go when another program holds that CPU too;
// kept again after; a large archive's threads spread over the run's CPUs.
TEST(CpuPlacementTest, KeepsToOneCpuWhileItIsTheRunsOwn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "this machine lets the test use one CPU only";
  const std::string all = childCpus();

  setenv("ZEBSCAN_ONE_CPU", "0", 1);
  keepToCurrentCpu();
  EXPECT_EQ(childCpus(), all);  // left to the scheduler
  unsetenv("ZEBSCAN_ONE_CPU");

  keepToCurrentCpu();
  ASSERT_EQ(allowedCpus(), 1);
  EXPECT_EQ(childCpus(), "Cpus_allowed_list:\t" + std::to_string(sched_getcpu()) + "\n");
  useEveryRunCpu();  // as a program with work for several threads does
  EXPECT_EQ(childCpus(), all);
  keepToCurrentCpu();  // back to one CPU
  ASSERT_EQ(allowedCpus(), 1);

  reviewCpuPlacement();  // nobody else on the CPU: kept
  EXPECT_EQ(allowedCpus(), 1);

  // A busy program on the same CPU (it inherits the one CPU): the run
  // waits for its CPU about half the time and lets go.
  const pid_t busy = fork();
  ASSERT_GE(busy, 0);
  if (busy == 0) {
    volatile bool forever = true;
    while (forever) {
    }
    _exit(0);
  }
  spin(200);
  reviewCpuPlacement();
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  EXPECT_EQ(allowedCpus(), CPU_COUNT(&before));

  reviewCpuPlacement();  // let go: kept again, to the CPU it is on now
  EXPECT_EQ(allowedCpus(), 1);

  unsetenv("ZEBSCAN_RUN_CPUS");
  sched_setaffinity(0, sizeof before, &before);
}

}  // namespace
}  // namespace dos
