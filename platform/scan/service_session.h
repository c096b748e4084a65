// One client's connection to the run's scan service (scan_service.h).
//
// Commands are NUL-terminated; the descriptor of a FILDES arrives in the
// ancillary data of the byte after it. Within an IDSESSION the files are
// scanned side by side by the service's workers, each answer sent, with
// its command's number, as soon as it is ready: answers may come in any
// order, as a clamd's do. At most kMostInFlight files of one connection
// are being scanned at a time; while that many are, the connection is
// not read, so a client that does not wait for answers waits for them
// in its sends.
#pragma once

#include <cstddef>

#include "platform/scan/scan_engine.h"
#include "platform/scan/worker_pool.h"

namespace scan {

inline constexpr std::size_t kMostInFlight = 16;

// Answers the commands of the connection `client` (closed here) until it
// ends, the client goes or misbehaves. Every scan started for it has
// ended when this returns true; false means the lifeline closed: the run
// has ended and nothing more is to be served.
bool serveSession(ScanEngine& engine, WorkerPool& workers, int client, int lifeline);

}  // namespace scan
