#include "platform/scan/layer_inspection.h"

#include <algorithm>
#include <vector>

#include "platform/pkunzip/methods/registry.h"
#include "platform/scan/sevenzip_coders.h"
#include "platform/scan/stream_expand.h"
#include "platform/scan/zip_entries.h"

namespace scan {
namespace {

FileVerdict beyond(const char* limit, LimitOwner owner) {
  return FileVerdict::notExamined(
      limitReason(std::string("Heuristics.Limits.Exceeded.") + limit, owner));
}

// "inner.zip: " before a reason about a member, nothing for the file handed over.
FileVerdict about(const std::string& name, FileVerdict verdict) {
  if (verdict.outcome == FileVerdict::Outcome::kNotExamined && !name.empty() &&
      verdict.detail.rfind("beyond ", 0) != 0) {
    verdict.detail = name + ": " + verdict.detail;
  }
  return verdict;
}

}  // namespace

bool engineExpandsZipMethod(std::uint16_t method) {
  return method == 0 || method == 6 || method == 8 || method == 9 || method == 12;
}

FileVerdict LayerInspector::inspect(std::string_view bytes, const std::string& name,
                                    std::uint64_t level) {
  const std::string_view head = bytes.substr(0, 16);
  if (const StreamFormat format = streamFormatOf(head); format != StreamFormat::kNone) {
    return about(name, expandAndScan(
                           streamFormatName(format),
                           [&](const ExpandedSink& sink, std::string& damage) {
                             const ExpandOutcome outcome = expandStream(format, bytes, sink);
                             damage = outcome.why;
                             return outcome.status != ExpandOutcome::Status::kDamaged;
                           },
                           level));
  }
  if (looksLikeZip(head)) return about(name, inspectZip(bytes, level));
  if (looksLike7z(head)) return about(name, inspect7z(bytes));
  return FileVerdict::clean();
}

FileVerdict LayerInspector::expandAndScan(const std::string& what, const Expansion& expand,
                                          std::uint64_t level) {
  if (beyondRecursion(level + 1)) return beyond("MaxRecursion", limits_.owner);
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
  std::string damage;
  const bool expanded = expand(sink, damage);
  if (limit != nullptr) return beyond(limit, limits_.owner);
  if (!file.error().empty()) return FileVerdict::notExamined(file.error());
  if (!expanded) {
    return FileVerdict::notExamined(what + " data that cannot be expanded: " + damage);
  }
  return scan_(file, what + " data", level + 1);
}

FileVerdict LayerInspector::inspectZip(std::string_view bytes, std::uint64_t level) {
  for (const ZipEntry& entry : zipEntries(bytes)) {
    // Encrypted entries are libclamav's to report (Heuristics.Encrypted.Zip).
    if (entry.directory() || entry.encrypted() || engineExpandsZipMethod(entry.method)) continue;
    const std::string method = pkunzip::methodName(entry.method);
    const pkunzip::MethodInfo* known = pkunzip::findMethod(entry.method);
    if (known == nullptr || !known->expand) {
      return about(entry.name, FileVerdict::notExamined(
                                   "compressed with " + method + " (ZIP method " +
                                   std::to_string(entry.method) + ") which cannot be opened"));
    }
    if (!entry.dataFound) {
      return about(entry.name, FileVerdict::notExamined("a ZIP entry whose data cannot be found"));
    }
    const FileVerdict verdict = expandAndScan(
        method,
        [&](const ExpandedSink& sink, std::string& damage) {
          std::size_t at = 0;
          const pkunzip::CompressedSource source = [&](unsigned char* buffer,
                                                       std::size_t capacity) {
            const std::size_t n = std::min(capacity, entry.data.size() - at);
            std::copy_n(entry.data.data() + at, n, buffer);
            at += n;
            return n;
          };
          const pkunzip::ExpandedSink out = [&](const unsigned char* data, std::size_t length) {
            return sink(reinterpret_cast<const char*>(data), length);
          };
          const pkunzip::ExpandResult result = known->expand(
              {entry.method, entry.flags, entry.size, entry.data.size()}, source, out);
          damage = result.why;
          return result.status != pkunzip::ExpandStatus::kDataError;
        },
        level);
    if (verdict.outcome != FileVerdict::Outcome::kClean) return about(entry.name, verdict);
  }
  return FileVerdict::clean();
}

FileVerdict LayerInspector::inspect7z(std::string_view bytes) {
  const SevenZipCoders coders = sevenZipCoders(bytes);
  switch (coders.status) {
    case SevenZipCoders::Status::kEncryptedHeader:
      return FileVerdict::clean();  // libclamav reports Heuristics.Encrypted.7Zip
    case SevenZipCoders::Status::kUnreadable:
      return FileVerdict::notExamined("a 7z archive that cannot be read: " + coders.why);
    case SevenZipCoders::Status::kRead:
      break;
  }
  std::vector<std::string> missing;
  for (const std::string& id : coders.ids) {
    const std::string name = sevenZipCoderName(id);
    if (!engineDecodes7zCoder(id) &&
        std::find(missing.begin(), missing.end(), name) == missing.end()) {
      missing.push_back(name);
    }
  }
  if (missing.empty()) return FileVerdict::clean();
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : " and ") + name;
  return FileVerdict::notExamined("a 7z archive using " + names + " which cannot be opened");
}

}  // namespace scan
