// The command catalog: every child command line the run gives, built here
// alone, from the names of the home layout (src/run/home_layout.h). The
// stages run these lines; the setup check measures the same lines against
// the interpreter's 124 characters.
//
// Where a line names the archive at hand, `archive` is archiveArgument()'s
// text: the target directory and the archive's name, each quoted.
#pragma once

#include <string>
#include <string_view>

namespace zebscan {

// The archives a night's run takes from the target directory.
inline constexpr std::string_view kArchivePattern = "*.zip";

// The text between source and destination of the quarantine copy: a comma
// alone for a damaged archive, a blank and a comma for a possibly infected
// one. The interpreter takes the comma as the separator in both.
inline constexpr std::string_view kDamagedCopySeparator = ",";
inline constexpr std::string_view kInfectedCopySeparator = " ,";

// How the scanner looks at an upload scanned by itself.
enum class UploadScan {
  kAsItIs,     // opened by whatever format it has
  kBytesOnly,  // its bytes alone ("/bytes"): an archive cut short cannot be opened
};

// `targetDir` + "\" + `archiveName`, each quoted as a command line needs.
std::string archiveArgument(std::string_view targetDir, std::string_view archiveName);

// The archive list: the target directory's archives (or the one upload,
// `uploadName`) listed bare into the unsorted list, that list sorted into
// the archive list, the unsorted list deleted.
std::string archiveListingCommand(std::string_view targetDir);
std::string uploadListingCommand(std::string_view targetDir, std::string_view uploadName);
std::string archiveListSortCommand();
std::string unsortedListDeleteCommand();

// The disk-usage snapshot: the target directory's archives listed with
// their totals, and that listing deleted (its messages shown).
std::string usageListingCommand(std::string_view targetDir);
std::string usageListingDeleteCommand();

// The archiver: the integrity test, the contents listing and the
// extraction of `archive`; the test output deleted once the archive is
// done.
std::string testCommand(std::string_view archive);
std::string testOutputDeleteCommand();
std::string listingCommand(std::string_view archive);
std::string extractionCommand(std::string_view archive);

// The quarantine move: `archive` copied into `quarantineDir` (quoted here)
// with `separator` between them, then deleted from the target directory.
std::string quarantineCopyCommand(std::string_view archive, std::string_view separator,
                                  std::string_view quarantineDir);
std::string archiveDeleteCommand(std::string_view archive);

// The scanner: over the work directory and its subdirectories, or over
// the upload `archive` by itself; its report goes to the home directory's
// scan report, which the last line deletes.
std::string scanCommand();
std::string uploadScanCommand(std::string_view archive, UploadScan how);
std::string scanReportDeleteCommand();

// The cleanup's passes, each list sorted in descending order:
// the kill-file list, the files below the work directory, the
// kill-directory list, the directories below the home directory; the
// working lists deleted after each pass (the kill-directory pass's first
// delete shows its messages) and both kill lists after the third.
std::string killFileSortCommand();
std::string remainingFilesListingCommand();
std::string killDirectorySortCommand();
std::string homeDirectoriesListingCommand();
std::string workingListSortCommand();
std::string firstWorkingListDeleteCommand();
std::string firstWorkingListDeleteShownCommand();
std::string secondWorkingListDeleteCommand();
std::string killFileListDeleteCommand();
std::string killDirectoryListDeleteCommand();

}  // namespace zebscan
