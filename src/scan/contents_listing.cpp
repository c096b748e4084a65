#include "src/scan/contents_listing.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/dos/directory.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/run/number_read.h"
#include "src/run/screen.h"
#include "src/scan/name_correction.h"

namespace zebscan {
namespace {

using dos::OpenMode;

// The steps for one entry line: split, blank row 11, name correction,
// kill-directory line, kill-file line.
void parseEntryLine(Run& run, const std::string& line, EntryFields& fields,
                    std::unique_ptr<dos::File>& killFiles) {
  RunState& s = run.state;
  run.step([&] { splitEntryLine(line, fields, s.entryName); });
  run.step([&] { clearRows(layout::kFindingRow, layout::kListingFindingRows); });
  run.step([&] { moveTo(layout::kFindingLine); });

  std::optional<std::string> corrected;
  run.step([&] { corrected = correctedName(s.entryName, fields[kAttrField]); });
  if (corrected) {
    run.step([&] { run.writeLogLine({"->", s.entryName, " was corrected to ", *corrected}); });
    run.step([&] { s.entryName = *corrected; });
  }

  if (isDirectoryEntry(fields[kLengthField], fields[kAttrField])) {
    std::unique_ptr<dos::File> killDirs;
    std::string killLine;
    run.step([&] { killDirs = dos::File::open(home::kKillDirectoryListPath, OpenMode::kAppend); });
    run.step([&] { killLine = killDirectoryLine(s.entryName); });
    run.step([&] { openedFile(killDirs).write(killLine + "\r\n"); });
    run.step([&] { closeFile(killDirs); });
  }

  if (isFileEntry(fields[kAttrField])) {
    run.step([&] {
      run.evidence.listedFiles += 1;
      const double length = numberRead(fields[kLengthField]);
      if (length > 0) run.evidence.listedBytes += static_cast<std::uint64_t>(length);
    });
    run.step([&] { openedFile(killFiles).write(killFileLine(s.entryName) + "\r\n"); });
  }
}

}  // namespace

void parseContentsListing(Run& run) {
  // Fields 1 to 8 live as long as the run: an entry line that yields fewer
  // fields keeps the earlier ones, even those of an earlier archive.
  EntryFields& fields = run.state.entryFields;
  std::unique_ptr<dos::File> killFiles;
  std::unique_ptr<dos::File> listing;
  std::string line;
  bool ended = false;
  run.evidence.listingComplete = false;
  run.evidence.listedFiles = 0;
  run.evidence.listedBytes = 0;
  run.step([&] { killFiles = dos::File::open(home::kKillFileList, OpenMode::kOutput); });
  run.step([&] { listing = dos::File::open(home::kContentsListing, OpenMode::kInput); });
  // A listing that failed to open has nothing to parse; the failed open is
  // the trap's to report.
  if (listing && listing->isOpen()) {
    run.step([&] {
      line.clear();
      ended = false;
    });
    while (!isRuleLine(line) && !run.atEnd(listing)) {  // Header skip
      run.step([&] { line = fieldRead(openedFile(listing)); });
    }
    while (!run.atEnd(listing)) {
      run.step([&] { line = fieldRead(openedFile(listing)); });
      if (!isRuleLine(line) && !ended) parseEntryLine(run, line, fields, killFiles);
      if (isRuleLine(line)) run.step([&] { ended = true; });
    }
  }
  run.evidence.listingComplete = ended;
  run.step([&] { closeFile(killFiles); });
  run.step([&] { closeFile(listing); });
  run.step([&] { dos::changeDirectory(home::kHomeLowerCase); });
}

}  // namespace zebscan
