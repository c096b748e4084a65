#include "platform/pkunzip/parallel_jobs.h"

#include "platform/dos/cpu_placement.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

namespace pkunzip {

void runJobs(size_t count, const std::vector<uint64_t>& weights, unsigned maxThreads,
             const std::function<void(size_t)>& job) {
  if (count == 0) return;
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  const uint64_t total = std::accumulate(weights.begin(), weights.end(), uint64_t{0});
  uint64_t wanted = total / kBytesPerThread;
  wanted = std::min<uint64_t>({wanted, maxThreads, count});
  const unsigned threads = wanted < 1 ? 1u : static_cast<unsigned>(wanted);

  // The run keeps its commands on one CPU; work for several threads may
  // spread again over the CPUs the run was given.
  if (threads > 1) dos::useEveryRunCpu();

  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k = next++; k < count; k = next++) job(order[k]);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace pkunzip
