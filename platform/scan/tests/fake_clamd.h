// A stand-in for clamd on a unix socket, for the faults a real clamd
// cannot be made to show. It speaks enough of the session protocol to
// answer VERSION, then meets every FILDES with its fault. Commands count
// as coming together until none comes for 50 ms.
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
    kNonsense,  // a well-framed answer to a command never sent
    kRepeat,    // every answer right, then the same answer once more
    kReverse,   // right answers, held while commands come, then sent newest first
    kHangUp,    // no answer; the connection closed once the commands stop
    kTrickle,   // the right answer, one byte every 300 ms
  };

  // What the right answers say about a file holding this text, and the
  // name they give it.
  static constexpr char kInfectedText[] = "EICAR";
  static constexpr char kFoundName[] = "Fake.Test.Virus";

  // Listens on `socketPath` and serves on a thread of its own.
  FakeClamd(std::string socketPath, Fault fault);
  ~FakeClamd();
  FakeClamd(const FakeClamd&) = delete;
  FakeClamd& operator=(const FakeClamd&) = delete;

  int scanCommands() const { return scans_.load(); }
  // The most FILDES waiting for their answers at once.
  int mostUnanswered() const { return mostUnanswered_.load(); }

 private:
  void serve();
  void answer(int connection);

  std::string path_;
  Fault fault_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> scans_{0};
  std::atomic<int> mostUnanswered_{0};
  std::thread thread_;
};

}  // namespace scan_test
