// A fixed set of threads running jobs in the order they are queued: the
// scan service's files of one session scanned side by side.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace scan {

class WorkerPool {
 public:
  // Starts `threads` threads (at least one).
  explicit WorkerPool(std::size_t threads);
  // Runs every job still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job` for the next free thread. A job must not throw.
  void submit(std::function<void()> job);

  std::size_t size() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The CPUs this process may run on (its affinity mask), at most `cap`,
// at least one.
std::size_t usableCpus(std::size_t cap);

}  // namespace scan
