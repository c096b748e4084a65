#include "platform/scan/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace scan {
namespace {

TEST(WorkerPool, RunsItsJobsSideBySide) {
  constexpr std::size_t kThreads = 4;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0, mostAtOnce = 0;
  {
    WorkerPool pool(kThreads);
    EXPECT_EQ(pool.size(), kThreads);
    for (std::size_t i = 0; i < kThreads; ++i) {
      // Each job waits (a while at most) for all of them to have started.
      pool.submit([&] {
        std::unique_lock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++started);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == kThreads; });
      });
    }
  }
  EXPECT_EQ(mostAtOnce, kThreads);
}

TEST(WorkerPool, EveryQueuedJobRunsBeforeItEnds) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 100; ++i) pool.submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}

TEST(WorkerPool, UsableCpusWithinOneAndTheCap) {
  for (const std::size_t cap :
       {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{1024}}) {
    const std::size_t cpus = usableCpus(cap);
    EXPECT_GE(cpus, 1u) << cap;
    EXPECT_LE(cpus, std::max<std::size_t>(1, cap)) << cap;
  }
}

}  // namespace
}  // namespace scan
