// Method 6, Implode: LZ77 over a 4K or 8K window (general-purpose bit 1)
// whose lengths and distances, and with bit 2 also its literals, are
// coded with Shannon-Fano trees stored at the start of the data.
#pragma once

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

// Expands an Implode stream up to request.size bytes. The stream has no
// end mark: it ends at the declared size; input that ends first, a tree
// whose counts do not fill its values or whose lengths make no prefix
// code, or a bit pattern no code has, is kDataError.
ExpandResult expandImplode(const ExpandRequest& request, const CompressedSource& source,
                           const ExpandedSink& sink);

}  // namespace pkunzip
