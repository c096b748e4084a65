// Methods 2 to 5, Reduce with compression factors 1 to 4: a byte stream
// coded against per-byte follower sets, whose DLE (144) escapes mark
// back references of up to 4096 bytes.
#pragma once

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

// Expands a Reduce stream (request.method 2 to 5 gives the factor) up to
// request.size bytes. The stream has no end mark: it ends at the declared
// size; input that ends first or a follower set over 32 bytes is
// kDataError.
ExpandResult expandReduce(const ExpandRequest& request, const CompressedSource& source,
                          const ExpandedSink& sink);

}  // namespace pkunzip
