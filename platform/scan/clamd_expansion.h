// What the scan service expanded for a clamd that cannot (an inspection
// service beside clamd, run_engine.h), handed to that clamd: the bytes
// kept in memory through a sealed memory file, a spilled expansion
// through its own temporary file, as any file goes to clamd (a
// descriptor on a unix socket, streamed over TCP).
#pragma once

#include <vector>

#include "platform/scan/clamd_address.h"
#include "platform/scan/expanded_file.h"
#include "platform/scan/scan_engine.h"

namespace scan {

// clamd's verdict on `file`, on a session of its own with the first of
// `addresses` that answers. A clamd that cannot be asked makes it not
// examined, never clean.
FileVerdict scanExpansionWithClamd(const std::vector<ClamdAddress>& addresses, int timeoutSeconds,
                                   const ExpandedFile& file);

}  // namespace scan
