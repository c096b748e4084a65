// Running per-entry jobs on several threads.
//
// Each thread opens the archive with its own library handle (a handle is
// not safe to share between threads) and takes the next job from a shared
// counter, so a few large entries and many small ones spread evenly when
// the jobs come largest first. Small work runs on the calling thread
// alone: opening more handles would cost more than it saves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zip.h>

namespace pkunzip {

// Runs `job(archive, k)` for every k in [0, count); the calling thread
// works with `callerArchive`, the others open their own. `weights[k]` (bytes to
// read) decides the thread count: one thread per `kBytesPerThread`, at
// most `maxThreads`. `job` is called with a null archive when a thread
// cannot open its own handle.
void runJobs(const std::string& hostPath, zip_t* callerArchive, size_t count,
             const std::vector<uint64_t>& weights, unsigned maxThreads,
             const std::function<void(zip_t*, size_t)>& job);

constexpr uint64_t kBytesPerThread = 8u << 20;

}  // namespace pkunzip
