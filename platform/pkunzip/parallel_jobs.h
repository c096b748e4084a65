// Running per-entry jobs on several threads.
//
// Every thread reads the archive through the same descriptor with
// positional reads, and takes the next job from a shared counter, so a
// few large entries and many small ones spread evenly when the jobs come
// largest first. Small work runs on the calling thread alone: starting
// threads would cost more than it saves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pkunzip {

// Runs `job(k)` for every k in [0, count). `weights[k]` (the entry's
// expansionWork: compressed bytes, scaled by its method's cost) decides
// the thread count: one thread per `kBytesPerThread`, at most
// `maxThreads`; the calling thread is one of them.
void runJobs(size_t count, const std::vector<uint64_t>& weights, unsigned maxThreads,
             const std::function<void(size_t)>& job);

constexpr uint64_t kBytesPerThread = 8u << 20;

}  // namespace pkunzip
