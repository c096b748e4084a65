// Single-stream compressed files that libclamav does not decompress
// (Zstandard, LZ4, lzip, lzop): recognised by their magic bytes, never by
// their name, and expanded here so that what they hold is scanned too.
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

enum class StreamFormat { kNone, kZstandard, kLz4, kLz4Legacy, kLzip, kLzop };

// The format whose magic bytes `head` (the file's first bytes, as many
// as there are) starts with; kNone for any other file.
StreamFormat streamFormatOf(std::string_view head);

// The format's name for the report: "Zstandard", "LZ4", "lzip", "lzop".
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

  static ExpandOutcome done() { return {}; }
  static ExpandOutcome stopped() { return {Status::kStopped, ""}; }
  static ExpandOutcome damaged(std::string why) { return {Status::kDamaged, std::move(why)}; }
};

// Expands the whole of `stream`, a file of `format` (not kNone).
ExpandOutcome expandStream(StreamFormat format, std::string_view stream, const ExpandedSink& sink);

// The lzop container around LZO1X blocks (lzop_stream.cpp).
ExpandOutcome expandLzop(std::string_view stream, const ExpandedSink& sink);

}  // namespace scan
