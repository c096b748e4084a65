#include "platform/scan/layer_inspection.h"

#include "platform/scan/zip_layer.h"

namespace scan {
namespace {

// "inner.zip: " before a reason about a member, nothing for the file handed over.
FileVerdict about(const std::string& name, FileVerdict verdict) {
  if (verdict.outcome == FileVerdict::Outcome::kNotExamined && !name.empty() &&
      verdict.detail.rfind("beyond ", 0) != 0) {
    verdict.detail = name + ": " + verdict.detail;
  }
  return verdict;
}

}  // namespace

FileVerdict beyondLimit(const char* limit, LimitOwner owner) {
  return FileVerdict::notExamined(
      limitReason(std::string("Heuristics.Limits.Exceeded.") + limit, owner));
}

bool openedAtStart(std::string_view head) {
  return streamFormatOf(head.substr(0, 16)) != StreamFormat::kNone || looksLikeZip(head) ||
         archiveFormatOf(head) != ArchiveFormat::kNone || unopenedFormatOf(head) != nullptr;
}

FileVerdict LayerInspector::inspect(std::string_view bytes, const std::string& name,
                                    std::uint64_t level, Opened& opened) {
  opened = Opened::kContainer;
  if (const StreamFormat format = streamFormatOf(bytes.substr(0, 16));
      format != StreamFormat::kNone) {
    return about(name, inspectStream(format, bytes, level));
  }
  if (looksLikeZip(bytes)) return about(name, inspectZip(bytes, level));
  if (const ArchiveFormat format = archiveFormatOf(bytes); format != ArchiveFormat::kNone) {
    return about(name, inspectArchive(format, bytes, level));
  }
  if (const char* what = unopenedFormatOf(bytes)) {
    return about(name, FileVerdict::notExamined(std::string(what) + " which cannot be opened"));
  }
  opened = Opened::kNothing;
  return about(name, inspectEmbedded(bytes, level, opened));
}

FileVerdict LayerInspector::inspectStream(StreamFormat format, std::string_view bytes,
                                          std::uint64_t level) {
  const std::string what = streamFormatName(format);
  return expandAndScan(
      what + " data",
      [&](const ExpandedSink& sink, std::string& failure) {
        const ExpandOutcome outcome = expandStream(format, bytes, sink);
        if (outcome.status != ExpandOutcome::Status::kDamaged) return true;
        failure = what + " data that cannot be expanded: " + outcome.why;
        return false;
      },
      level);
}

FileVerdict LayerInspector::expandAndScan(const std::string& name, const Expansion& expand,
                                          std::uint64_t level, bool* scanned) {
  if (beyondRecursion(level + 1)) return beyondLimit("MaxRecursion", limits_.owner);
  ExpandedFile file(temporaryDirectory_);
  const char* limit = nullptr;
  const auto sink = [&](const char* data, std::size_t length) {
    if (limits_.maxFileSize != 0 && file.size() + length > limits_.maxFileSize) {
      limit = "MaxFileSize";
      return false;
    }
    if (limits_.maxScanSize != 0 && expandedBytes_ + length > limits_.maxScanSize) {
      limit = "MaxScanSize";
      return false;
    }
    expandedBytes_ += length;
    return file.append(data, length);
  };
  std::string failure;
  const bool expanded = expand(sink, failure);
  if (limit != nullptr) return beyondLimit(limit, limits_.owner);
  if (!file.error().empty()) return FileVerdict::notExamined(file.error());
  if (!expanded) return FileVerdict::notExamined(failure);
  if (scanned != nullptr) *scanned = true;
  return scan_(file, name, level + 1);
}

FileVerdict LayerInspector::scanMember(const std::string& name, std::uint64_t declaredSize,
                                       const Expansion& expand, std::uint64_t level) {
  if (limits_.maxFiles != 0 && ++members_ > limits_.maxFiles) {
    return beyondLimit("MaxFiles", limits_.owner);
  }
  // A size past the limit is known before anything is expanded.
  if (limits_.maxFileSize != 0 && declaredSize > limits_.maxFileSize) {
    return beyondLimit("MaxFileSize", limits_.owner);
  }
  // The scan of the member names it in its own reasons.
  bool scanned = false;
  FileVerdict verdict = expandAndScan(name, expand, level, &scanned);
  return scanned ? verdict : about(name, std::move(verdict));
}

}  // namespace scan
