// A stand-in for clamd on a unix socket, for the faults a real clamd
// cannot be made to show. It speaks enough of the session protocol to
// answer VERSION, then meets every FILDES with its fault.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace scan_test {

class FakeClamd {
 public:
  enum class Fault {
    kCutShort,  // the answer stops half way and the connection closes
    kStall,     // no answer at all, the connection kept open
    kNonsense,  // a well-framed answer that means nothing
  };

  // Listens on `socketPath` and serves on a thread of its own.
  FakeClamd(std::string socketPath, Fault fault);
  ~FakeClamd();
  FakeClamd(const FakeClamd&) = delete;
  FakeClamd& operator=(const FakeClamd&) = delete;

  int scanCommands() const { return scans_.load(); }

 private:
  void serve();
  void answer(int connection);

  std::string path_;
  Fault fault_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> scans_{0};
  std::thread thread_;
};

}  // namespace scan_test
