#include "platform/scan/trimmed_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace scan {
namespace {

// How often the pages of every live view are dropped: what a reader can
// touch in this time is what a view holds at most (a signature scan reads
// a few hundred MB/s, a search for embedded archives a few GB/s).
constexpr auto kTrimEvery = std::chrono::milliseconds(1);

// Views alive at once: one per scanning thread and level of our own
// expansions; the service has at most eight threads.
constexpr int kSlots = 256;

struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> changed{false};
  std::atomic<bool> taken{false};
};

// Read by the fault handler without a lock; changed (start, size) only
// under `registry`, which the trimmer holds while it trims, so that it
// never drops the pages of a mapping that has replaced an unmapped view.
// The mutex and the condition variable are never destroyed: the trimmer
// thread waits on them until the process ends, and destroying a condition
// variable with a waiter blocks the process's exit.
std::array<Slot, kSlots> slots;
std::mutex& registry = *new std::mutex;
std::condition_variable& viewsAlive = *new std::condition_variable;
int liveViews = 0;
struct sigaction previousBusAction;

// A fault in a view: the file shrank under it. The page reads as zeros from
// here on and the view counts as changed; any other fault is left to the
// handler that was there before.
void onBusFault(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at - start >= slot.size.load(std::memory_order_acquire)) {
      continue;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* zeros = mmap(reinterpret_cast<void*>(at & ~(page - 1)), page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      slot.changed.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction != nullptr) {
    previousBusAction.sa_sigaction(signal, info, context);
    return;
  }
  // The default action, taken when the faulting access is made again.
  sigaction(SIGBUS, &previousBusAction, nullptr);
}

void trimForever() {
  std::unique_lock<std::mutex> lock(registry);
  for (;;) {
    viewsAlive.wait(lock, [] { return liveViews > 0; });
    for (Slot& slot : slots) {
      const std::uintptr_t start = slot.start.load(std::memory_order_relaxed);
      if (start != 0) {
        madvise(reinterpret_cast<void*>(start), slot.size.load(std::memory_order_relaxed),
                MADV_DONTNEED);
      }
    }
    viewsAlive.wait_for(lock, kTrimEvery);
  }
}

void startOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
    std::thread(trimForever).detach();
  });
}

}  // namespace

std::optional<TrimmedMap> TrimmedMap::of(int fd, std::uint64_t size, std::string& why) {
  if (size == 0 || size > SIZE_MAX) {
    why = "cannot map an empty or too large file";
    return std::nullopt;
  }
  startOnce();
  void* start = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (start == MAP_FAILED) {
    why = std::string("cannot map the file: ") + std::strerror(errno);
    return std::nullopt;
  }
  madvise(start, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  const std::lock_guard<std::mutex> lock(registry);
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    slots[i].changed.store(false);
    slots[i].size.store(static_cast<std::size_t>(size), std::memory_order_release);
    slots[i].start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
    if (++liveViews == 1) viewsAlive.notify_all();
    return TrimmedMap(start, static_cast<std::size_t>(size), i);
  }
  munmap(start, static_cast<std::size_t>(size));
  why = "too many files mapped at once";
  return std::nullopt;
}

TrimmedMap::TrimmedMap(TrimmedMap&& other) noexcept
    : start_(other.start_), size_(other.size_), slot_(other.slot_) {
  other.start_ = nullptr;
  other.slot_ = -1;
}

TrimmedMap::~TrimmedMap() {
  if (slot_ < 0) return;
  {
    const std::lock_guard<std::mutex> lock(registry);
    slots[slot_].start.store(0, std::memory_order_release);
    slots[slot_].size.store(0, std::memory_order_release);
    slots[slot_].taken.store(false);
    --liveViews;
  }
  munmap(start_, size_);
}

void TrimmedMap::dropRead(std::string_view read) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(read.data());
  const std::uintptr_t first = (from + page - 1) & ~(page - 1);
  const std::uintptr_t last = (from + read.size()) & ~(page - 1);
  if (read.empty() || last <= first) return;
  const std::lock_guard<std::mutex> lock(registry);
  for (const Slot& slot : slots) {
    const std::uintptr_t start = slot.start.load(std::memory_order_relaxed);
    if (start != 0 && first >= start && last <= start + slot.size.load(std::memory_order_relaxed)) {
      madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
      return;
    }
  }
}

bool TrimmedMap::changed() const {
  return slot_ >= 0 && slots[slot_].changed.load(std::memory_order_acquire);
}

}  // namespace scan
