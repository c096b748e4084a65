// Archives embedded in a file that is no container at its start: a ZIP
// appended to a program (found from its end record), a gzip, bzip2 or xz
// stream, a 7z or RAR archive after a shell script or an executable
// (self-extracting installers). Each is opened from where it starts.
//
// A guess in arbitrary bytes is proved only by reading it: a stream that
// does not expand, or an archive whose first header cannot be read, was
// not one and is passed over. So that bytes made to look like many such
// starts cannot hide one behind them, a file with more than
// kMostFalseStarts of them is not examined.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/scan/archive_reader.h"
#include "platform/scan/layer_inspection.h"
#include "platform/scan/trimmed_map.h"
#include "platform/scan/zip_layer.h"

namespace scan {
namespace {

constexpr int kMostFalseStarts = 64;

struct Start {
  std::size_t offset;
  StreamFormat stream = StreamFormat::kNone;
  ArchiveFormat archive = ArchiveFormat::kNone;
};

struct Signature {
  std::string_view magic;
  StreamFormat stream;
  ArchiveFormat archive;
};

constexpr std::array<Signature, 6> kSignatures = {{
    {std::string_view("\x1F\x8B\x08", 3), StreamFormat::kGzip, ArchiveFormat::kNone},
    {"BZh", StreamFormat::kBzip2, ArchiveFormat::kNone},
    {std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     StreamFormat::kXz, ArchiveFormat::kNone},
    {std::string_view("7z\xBC\xAF\x27\x1C", 6), StreamFormat::kNone, ArchiveFormat::kSevenZip},
    {std::string_view("Rar!\x1A\x07\x00", 7), StreamFormat::kNone, ArchiveFormat::kRar},
    {std::string_view("Rar!\x1A\x07\x01\x00", 8), StreamFormat::kNone, ArchiveFormat::kRar},
}};

// Whether the bytes at a signature's place are that format's start by
// its own header checks.
bool plausible(std::string_view at, const Signature& signature) {
  if (signature.stream == StreamFormat::kGzip) {
    return at.size() >= 10 && (static_cast<unsigned char>(at[3]) & 0xE0) == 0;
  }
  if (signature.stream != StreamFormat::kNone) {
    return streamFormatOf(at.substr(0, 16)) == signature.stream;
  }
  return true;
}

// The search goes through the file a window at a time, every signature
// within one window before the next, so that each byte is read once from
// memory and what was searched can be dropped behind it (a large file is a
// trimmed map, trimmed_map.h).
constexpr std::size_t kSearchWindow = 1u << 20;

// The first plausible start at or after `from`.
std::optional<Start> nextStart(std::string_view bytes, std::size_t from) {
  constexpr std::size_t kLongestMagic = 8;
  for (std::size_t window = from; window < bytes.size(); window += kSearchWindow) {
    // Starts within the window; a magic may run past its end.
    const std::size_t end = std::min(bytes.size(), window + kSearchWindow + kLongestMagic - 1);
    const std::string_view part = bytes.substr(0, end);
    std::optional<Start> first;
    for (const Signature& signature : kSignatures) {
      for (std::size_t at = part.find(signature.magic, window);
           at != std::string_view::npos && at < window + kSearchWindow &&
           (!first || at < first->offset);
           at = part.find(signature.magic, at + 1)) {
        if (plausible(bytes.substr(at), signature)) {
          first = Start{at, signature.stream, signature.archive};
          break;
        }
      }
    }
    if (first) return first;
    TrimmedMap::dropRead(bytes.substr(window, std::min(kSearchWindow, bytes.size() - window)));
  }
  return std::nullopt;
}

// Whether libarchive reads a first header of `bytes` as `format`.
bool firstHeaderReads(ArchiveFormat format, std::string_view bytes) {
  ArchiveReader reader(format, bytes);
  ArchiveMember member;
  return reader.next(member) || (reader.failure().find("ncrypt") != std::string::npos);
}

}  // namespace

FileVerdict LayerInspector::inspectEmbedded(std::string_view bytes, std::uint64_t level,
                                            Opened& opened) {
  if (const std::optional<std::size_t> start = appendedZipStart(bytes)) {
    opened = Opened::kContainer;
    return *start > 0 ? inspectZip(bytes.substr(*start), level)
                      : inspectZip(bytes, level, Prefix::kAllowed);
  }
  int falseStarts = 0;
  for (std::optional<Start> start = nextStart(bytes, 1); start;) {
    const std::string_view rest = bytes.substr(start->offset);
    if (start->archive != ArchiveFormat::kNone) {
      if (firstHeaderReads(start->archive, rest)) {
        opened = Opened::kContainer;
        return inspectArchive(start->archive, rest, level);
      }
    } else {
      const std::string what = streamFormatName(start->stream);
      std::size_t consumed = 0;
      bool damaged = false;
      FileVerdict verdict = expandAndScan(
          what + " data",
          [&](const ExpandedSink& sink, std::string& failure) {
            const ExpandOutcome outcome =
                expandStream(start->stream, rest, sink, Trailing::kEndsTheStream);
            consumed = outcome.consumed;
            damaged = outcome.status == ExpandOutcome::Status::kDamaged;
            failure = what + " data that cannot be expanded: " + outcome.why;
            return !damaged;
          },
          level);
      if (!damaged) {
        opened = Opened::kContainer;
        if (verdict.outcome != FileVerdict::Outcome::kClean) return verdict;
        start = nextStart(bytes, start->offset + std::max<std::size_t>(consumed, 1));
        continue;
      }
    }
    if (++falseStarts > kMostFalseStarts) {
      return FileVerdict::notExamined("more than " + std::to_string(kMostFalseStarts) +
                                      " places that start like an archive but cannot be read");
    }
    start = nextStart(bytes, start->offset + 1);
  }
  return FileVerdict::clean();
}

}  // namespace scan
