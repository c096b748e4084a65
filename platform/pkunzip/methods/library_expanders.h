// Expanders built on the maintained compression libraries (zlib, libbz2,
// liblzma, libzstd), and the trivial one for stored data.
//
// Each streams through fixed buffers and stops at the end of its stream,
// at the declared size for a stream without an end mark, at a data error
// or when the sink refuses more; bytes left in the entry after the end of
// the stream are reported through ExpandResult::inputLeft.
#pragma once

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip {

ExpandResult expandStored(const ExpandRequest& request, const CompressedSource& source,
                          const ExpandedSink& sink);
// Method 8, raw deflate through zlib.
ExpandResult expandDeflate(const ExpandRequest& request, const CompressedSource& source,
                           const ExpandedSink& sink);
// Method 12, one bzip2 stream through libbz2.
ExpandResult expandBzip2(const ExpandRequest& request, const CompressedSource& source,
                         const ExpandedSink& sink);
// Method 14: the ZIP LZMA header (version, properties size, five property
// bytes) and a raw LZMA stream, with or without its end mark (bit 1).
ExpandResult expandLzma(const ExpandRequest& request, const CompressedSource& source,
                        const ExpandedSink& sink);
// Method 95, one .xz stream through liblzma.
ExpandResult expandXz(const ExpandRequest& request, const CompressedSource& source,
                      const ExpandedSink& sink);
// Method 93, Zstandard frames through libzstd.
ExpandResult expandZstd(const ExpandRequest& request, const CompressedSource& source,
                        const ExpandedSink& sink);

// Memory an expander may take for its dictionary or window, whatever the
// stream asks for: a stream that needs more is a data error.
constexpr uint64_t kMaxWindowBytes = 256u << 20;

}  // namespace pkunzip
