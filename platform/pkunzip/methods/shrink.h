// Method 1, Shrink: dynamic LZW with codes of 9 to 13 bits, where the
// compressor alone decides when the width grows (control code 256, then
// 1) and when the table's leaves are freed for reuse (256, then 2).
#pragma once

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

// Expands a Shrink stream up to request.size bytes. The stream has no end
// mark: it ends at the declared size; input that ends first, an unknown
// control code or a code not in the table is kDataError.
ExpandResult expandShrink(const ExpandRequest& request, const CompressedSource& source,
                          const ExpandedSink& sink);

}  // namespace pkunzip
