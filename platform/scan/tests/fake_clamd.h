// A stand-in for clamd on a unix socket, enough of its protocol for the
// scanner: "zVERSION" and "zINSTREAM" (length-prefixed chunks ending in a
// zero length), one command per connection. A stream holding the EICAR
// test string is answered "stream: Fake.EICAR FOUND", one holding
// kFakeClamdErrorText "Can't scan this ERROR", anything else "stream: OK".
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace scan_test {

inline constexpr char kFakeClamdErrorText[] = "FAKE-CLAMD-FAILS-ON-THIS";

class FakeClamd {
 public:
  // Listens on `socketPath` and serves on a thread of its own.
  explicit FakeClamd(std::string socketPath);
  ~FakeClamd();
  FakeClamd(const FakeClamd&) = delete;
  FakeClamd& operator=(const FakeClamd&) = delete;

  int streamsScanned() const { return streams_.load(); }

 private:
  void serve();
  void answer(int connection);

  std::string path_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> streams_{0};
  std::thread thread_;
};

}  // namespace scan_test
