#include "parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "zip_archive.h"

namespace pkunzip {

void runJobs(const std::string& hostPath, zip_t* callerArchive, size_t count,
             const std::vector<uint64_t>& weights, unsigned maxThreads,
             const std::function<void(zip_t*, size_t)>& job) {
  if (count == 0) return;
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  const uint64_t total = std::accumulate(weights.begin(), weights.end(), uint64_t{0});
  uint64_t wanted = total / kBytesPerThread;
  wanted = std::min<uint64_t>({wanted, maxThreads, count});
  const unsigned threads = wanted < 1 ? 1u : static_cast<unsigned>(wanted);

  std::atomic<size_t> next{0};
  auto work = [&](zip_t* archive) {
    for (size_t k = next++; k < count; k = next++) job(archive, order[k]);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back([&] {
      std::string message;
      ZipHandle own = openZip(hostPath, message);
      work(own.get());
    });
  }
  work(callerArchive);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace pkunzip
