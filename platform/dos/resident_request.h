// The messages between a run and its resident program
// (resident_program.h), on their SOCK_SEQPACKET pair, one request and one
// reply per child: shared by both sides and by the tests that speak to a
// resident directly.
#pragma once

#include <sched.h>

#include <cstdint>

namespace dos::resident {

// Sent once by a resident when it is ready for requests.
inline constexpr char kReady = 'R';

// One request per message: the header, then the arguments and the
// environment as NUL-terminated texts; the working directory, standard
// output and (unless discarded) standard error go along as descriptors,
// in that order.
struct RequestHeader {
  std::uint32_t argc = 0;
  std::uint32_t envc = 0;
  std::uint32_t flags = 0;
  std::uint32_t textBytes = 0;
  cpu_set_t cpus;
};
inline constexpr std::uint32_t kDiscardErrors = 1;
inline constexpr std::uint32_t kHaveErrors = 2;

// The one answer per request: the child's wait status, or the errno of a
// fork that failed or of a request refused (`started` 0).
struct Reply {
  std::int32_t started = 0;
  std::int32_t value = 0;
};

}  // namespace dos::resident
