// Open descriptors sent along with the bytes of a unix-socket message
// (SCM_RIGHTS): the scanner hands its files to the engine so, and the run
// hands a command's descriptors to the resident interpreter.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <vector>

namespace dos {

// The most descriptors one message may carry; a receiver closes any more.
inline constexpr std::size_t kMostPassedDescriptors = 16;

// Sends the `partCount` parts as one message with the `fdCount` descriptors
// of `fds`, retrying when a signal interrupts, never raising SIGPIPE. As
// sendmsg: the bytes sent, or -1 with errno set.
ssize_t sendWithDescriptors(int socket, const iovec* parts, std::size_t partCount, const int* fds,
                            std::size_t fdCount);

// Receives one message into the parts, retrying when a signal interrupts;
// the descriptors that came with it (close-on-exec) are appended to `fds`.
// As recvmsg: the bytes received, 0 at the end, or -1 with errno set.
// `truncated`, when given, tells whether bytes or descriptors were cut off.
ssize_t receiveWithDescriptors(int socket, const iovec* parts, std::size_t partCount,
                               std::vector<int>& fds, bool* truncated = nullptr);

}  // namespace dos
