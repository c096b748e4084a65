// Archives other than ZIP found inside a scanned file, read member by
// member with libarchive (archive_reader.h).
#include <string>

#include "platform/scan/archive_reader.h"
#include "platform/scan/layer_inspection.h"

namespace scan {
namespace {

// The engine's name for an encrypted archive of the format.
std::string encryptedHeuristic(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kRar:
      return "Heuristics.Encrypted.RAR";
    case ArchiveFormat::kSevenZip:
      return "Heuristics.Encrypted.7Zip";
    default:
      return "Heuristics.Encrypted.Archive";
  }
}

bool saysEncrypted(const std::string& failure) {
  return failure.find("ncrypt") != std::string::npos;
}

}  // namespace

FileVerdict LayerInspector::inspectArchive(ArchiveFormat format, std::string_view bytes,
                                           std::uint64_t level) {
  const std::string what = archiveDescription(format);
  if (format == ArchiveFormat::kTar) {
    if (const std::string why = tarSizesDisagree(bytes); !why.empty()) {
      return FileVerdict::notExamined("an ambiguous tar archive: " + why);
    }
  }
  // The one stream of a compress file is an expansion, not a member.
  const bool stream = format == ArchiveFormat::kCompress;
  const std::string failed =
      stream ? what + " that cannot be expanded: " : what + " that cannot be read: ";
  ArchiveReader reader(format, bytes);
  ArchiveMember member;
  while (reader.next(member)) {
    if (member.encrypted) return FileVerdict::found(encryptedHeuristic(format));
    if (!member.regular) continue;
    const auto expand = [&](const ExpandedSink& sink, std::string& failure) {
      if (reader.readData(sink)) return true;
      failure = failed + reader.failure();
      return false;
    };
    const FileVerdict verdict =
        stream ? expandAndScan(what, expand, level)
               : scanMember(member.name, member.sizeKnown ? member.size : 0, expand, level);
    if (verdict.outcome != FileVerdict::Outcome::kClean) return verdict;
  }
  if (reader.failure().empty()) return FileVerdict::clean();
  if (saysEncrypted(reader.failure())) return FileVerdict::found(encryptedHeuristic(format));
  return FileVerdict::notExamined(failed + reader.failure());
}

}  // namespace scan
