#include "platform/scan/zip_layer.h"

#include <algorithm>
#include <vector>

#include "platform/pkunzip/entry_data.h"
#include "platform/pkunzip/methods/registry.h"
#include "platform/pkunzip/structure_check.h"
#include "platform/pkunzip/zip_layout.h"
#include "platform/scan/layer_inspection.h"

namespace scan {
namespace {

constexpr std::string_view kLocal("PK\x03\x04", 4), kEnd("PK\x05\x06", 4),
    kCentral("PK\x01\x02", 4), kZip64End("PK\x06\x06", 4), kZip64Locator("PK\x06\x07", 4);

std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// "(E10) payload.com: local header gives another CRC or size".
std::string describe(const pkunzip::Problem& problem) {
  std::string text = pkunzip::marker(problem);
  if (const std::size_t open = text.find('('); open != std::string::npos) text.erase(0, open);
  if (!problem.subject.empty()) text += " " + problem.subject + ":";
  return text + " " + problem.text;
}

}  // namespace

bool looksLikeZip(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 4);
  return head == kLocal || head == kEnd || head == "PK\x07\x08" || head == "PK00";
}

std::optional<std::size_t> appendedZipStart(std::string_view bytes) {
  constexpr std::size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56;
  if (bytes.size() < kEndSize) return std::nullopt;
  const std::size_t lowest =
      bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (bytes.substr(at, 4) != kEnd || at + kEndSize + le(bytes, at + 20, 2) != bytes.size()) {
      continue;
    }
    std::uint64_t directorySize = le(bytes, at + 12, 4), directoryOffset = le(bytes, at + 16, 4);
    std::size_t directoryEnd = at;
    if (directoryOffset == 0xFFFFFFFFu && at >= kLocatorSize + kZip64EndSize &&
        bytes.substr(at - kLocatorSize, 4) == kZip64Locator) {
      directoryEnd = at - kLocatorSize - kZip64EndSize;
      if (bytes.substr(directoryEnd, 4) != kZip64End) return std::nullopt;
      directorySize = le(bytes, directoryEnd + 40, 8);
      directoryOffset = le(bytes, directoryEnd + 48, 8);
    }
    if (directorySize > directoryEnd || directoryEnd - directorySize < directoryOffset) {
      return std::nullopt;
    }
    const std::size_t directory = directoryEnd - static_cast<std::size_t>(directorySize);
    if (directorySize == 0 || bytes.substr(directory, 4) != kCentral) return std::nullopt;
    const std::size_t start = directory - static_cast<std::size_t>(directoryOffset);
    if (start > 0 && bytes.substr(start, 4) != kLocal) return std::nullopt;
    return start;
  }
  return std::nullopt;
}

FileVerdict LayerInspector::inspectZip(std::string_view bytes, std::uint64_t level, Prefix prefix) {
  const pkunzip::ArchiveFile file(bytes);
  std::vector<pkunzip::Problem> problems;
  const std::optional<pkunzip::Layout> layout = pkunzip::readLayout(file, "", problems);
  if (!layout) {
    return FileVerdict::notExamined(
        "a ZIP archive that cannot be read: " +
        (problems.empty() ? "no central directory" : describe(problems.front())));
  }
  const pkunzip::StructureReport structure = pkunzip::checkStructure(file, *layout, "", problems);
  if (prefix == Prefix::kAllowed) {
    std::erase_if(problems, [](const pkunzip::Problem& p) {
      return p.severity == pkunzip::Severity::kWarning && p.code == pkunzip::Code::kBytesBefore;
    });
  }
  if (!problems.empty()) {
    return FileVerdict::notExamined("an ambiguous or damaged ZIP archive: " +
                                    describe(problems.front()));
  }
  for (std::size_t i = 0; i < layout->entries.size(); ++i) {
    const pkunzip::CentralEntry& entry = layout->entries[i];
    // Extractors make a directory of it, whatever data it holds.
    if (entry.isDirectory()) continue;
    if (entry.encrypted()) return FileVerdict::found("Heuristics.Encrypted.Zip");
    if (!pkunzip::methodSupported(entry.method)) {
      return FileVerdict::notExamined(entry.name + ": compressed with " +
                                      pkunzip::methodName(entry.method) + " (ZIP method " +
                                      std::to_string(entry.method) + ") which cannot be opened");
    }
    const pkunzip::ExpectedData expected{
        entry.method,         entry.flags, entry.crc, structure.spans[i].dataStart,
        entry.compressedSize, entry.size};
    const FileVerdict verdict = scanMember(
        entry.name, entry.size,
        [&](const ExpandedSink& sink, std::string& failure) {
          const pkunzip::DataResult result =
              pkunzip::expandEntry(file, expected, [&](const unsigned char* data, size_t length) {
                return sink(reinterpret_cast<const char*>(data), length);
              });
          if (result.faults.empty()) return true;
          pkunzip::Problem problem = pkunzip::error(
              result.faults.front().code, static_cast<int64_t>(i), "", result.faults.front().text);
          failure = "a ZIP entry that cannot be expanded: " + describe(problem);
          return false;
        },
        level);
    if (verdict.outcome != FileVerdict::Outcome::kClean) return verdict;
  }
  return FileVerdict::clean();
}

}  // namespace scan
