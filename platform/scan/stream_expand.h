// Compressed streams, recognised by their magic bytes, never by their
// name, and expanded here so that what they hold is scanned too: gzip
// (every member), bzip2 (every stream), xz (every stream, every filter),
// LZMA-alone, Zstandard, LZ4, lzip and lzop.
//
// Each expander reads a whole stream held in memory and hands the
// expanded bytes to a sink in pieces, holding bounded memory of its own
// whatever the stream says. A stream that is damaged, cut short or
// followed by bytes that are no further stream of its format ends in
// kDamaged: the scanner then cannot say what the file holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace scan {

enum class StreamFormat {
  kNone,
  kGzip,
  kBzip2,
  kXz,
  kLzmaAlone,
  kZstandard,
  kLz4,
  kLz4Legacy,
  kLzip,
  kLzop
};

// The format whose magic bytes `head` (the file's first bytes, as many
// as there are) starts with; kNone for any other file.
StreamFormat streamFormatOf(std::string_view head);

// The format's name for the report: "gzip", "Zstandard", "LZ4", ...
const char* streamFormatName(StreamFormat format);

// Takes one piece of expanded data; false stops the expansion.
using ExpandedSink = std::function<bool(const char* data, std::size_t length)>;

struct ExpandOutcome {
  enum class Status {
    kDone,     // the whole stream was expanded
    kStopped,  // the sink refused more
    kDamaged,  // the stream cannot be expanded; `why` says why
  };
  Status status = Status::kDone;
  std::string why;
  // Bytes of the input the stream took, for a stream read with
  // Trailing::kEndsTheStream (gzip, bzip2 and xz); the input's size otherwise.
  std::size_t consumed = 0;

  static ExpandOutcome done() { return {}; }
  static ExpandOutcome stopped() { return {Status::kStopped, "", 0}; }
  static ExpandOutcome damaged(std::string why) { return {Status::kDamaged, std::move(why), 0}; }
};

// What bytes after the stream's end are: damage (a file that is the
// stream), or where it ends (a stream found inside another file).
enum class Trailing { kDamage, kEndsTheStream };

// Expands the whole of `stream`, a file of `format` (not kNone).
ExpandOutcome expandStream(StreamFormat format, std::string_view stream, const ExpandedSink& sink,
                           Trailing trailing = Trailing::kDamage);

// The classic formats, each through its own library (classic_streams.cpp).
ExpandOutcome expandGzip(std::string_view stream, const ExpandedSink& sink, Trailing trailing);
ExpandOutcome expandBzip2(std::string_view stream, const ExpandedSink& sink, Trailing trailing);
ExpandOutcome expandXz(std::string_view stream, const ExpandedSink& sink, Trailing trailing);
ExpandOutcome expandLzmaAlone(std::string_view stream, const ExpandedSink& sink);
// Whether `head` starts like an LZMA-alone header: properties within
// range, a dictionary size that lzma writes (2^n or 2^n + 2^(n-1)), and
// an expanded size that is unknown or plausible.
bool looksLikeLzmaAlone(std::string_view head);

// The lzop container around LZO1X blocks (lzop_stream.cpp).
ExpandOutcome expandLzop(std::string_view stream, const ExpandedSink& sink);

}  // namespace scan
