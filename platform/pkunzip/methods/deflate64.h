// Method 9, Deflate64 ("enhanced deflate"): deflate with a 64 KB window,
// length code 285 meaning 3 plus 16 extra bits (up to 65538), and the
// distance codes 30 and 31 (up to 65536), expanded here since no library
// on the system reads it.
#pragma once

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

// Streams through a fixed 64 KB history and output buffer; a damaged or
// cut-short stream ends in kDataError, bytes after the final block set
// inputLeft.
ExpandResult expandDeflate64(const ExpandRequest& request, const CompressedSource& source,
                             const ExpandedSink& sink);

}  // namespace pkunzip
