#include "src/tools/command_catalog.h"

#include "src/run/home_layout.h"
#include "src/tools/child_command.h"

namespace zebscan {
namespace {

std::string text(std::string_view part) { return std::string(part); }

// "del NAME", its messages sent to "nul" or shown on the console.
enum class Messages { kDiscarded, kShown };
std::string deleteCommand(std::string_view name, Messages messages) {
  return "del " + text(name) + (messages == Messages::kDiscarded ? " > nul" : "");
}

// "sort /r < FROM > TO": descending order, a path inside a directory
// before the directory.
std::string descendingSortCommand(std::string_view from, std::string_view to) {
  return "sort /r < " + text(from) + " > " + text(to);
}

// The target directory's archives as a listing command names them.
std::string targetArchives(std::string_view targetDir) {
  return quoted(targetDir) + "\\" + text(kArchivePattern);
}

}  // namespace

std::string archiveArgument(std::string_view targetDir, std::string_view archiveName) {
  return quoted(targetDir) + "\\" + quoted(archiveName);
}

std::string archiveListingCommand(std::string_view targetDir) {
  return "dir/b " + targetArchives(targetDir) + " > " + text(home::kUnsortedArchiveList);
}

std::string uploadListingCommand(std::string_view targetDir, std::string_view uploadName) {
  return "dir/b " + archiveArgument(targetDir, uploadName) + " > " +
         text(home::kUnsortedArchiveList);
}

std::string archiveListSortCommand() {
  return "sort < " + text(home::kUnsortedArchiveList) + " > " + text(home::kArchiveList);
}

std::string unsortedListDeleteCommand() {
  return deleteCommand(home::kUnsortedArchiveList, Messages::kDiscarded);
}

std::string usageListingCommand(std::string_view targetDir) {
  return "dir/s " + targetArchives(targetDir) + " > " + text(home::kUsageListing);
}

std::string usageListingDeleteCommand() {
  return deleteCommand(home::kUsageListing, Messages::kShown);
}

std::string testCommand(std::string_view archive) {
  return "pkunzip -t " + text(archive) + " > " + text(home::kTestOutput);
}

std::string testOutputDeleteCommand() {
  return deleteCommand(home::kTestOutput, Messages::kDiscarded);
}

std::string listingCommand(std::string_view archive) {
  return "pkunzip -vr " + text(archive) + " > " + text(home::kContentsListing);
}

std::string extractionCommand(std::string_view archive) {
  return "pkunzip -d -o -jhsr " + text(archive) + " > nul";
}

std::string quarantineCopyCommand(std::string_view archive, std::string_view separator,
                                  std::string_view quarantineDir) {
  return "copy " + text(archive) + text(separator) + quoted(quarantineDir);
}

std::string archiveDeleteCommand(std::string_view archive) {
  return deleteCommand(archive, Messages::kShown);
}

std::string scanCommand() {
  return "scan " + text(home::kWorkDirectoryLowerCase) + "\\*.* /nomem /sub /report " +
         text(home::kScanReportPath) + " > nul";
}

std::string uploadScanCommand(std::string_view archive, UploadScan how) {
  return "scan " + text(archive) + (how == UploadScan::kBytesOnly ? " /bytes" : "") +
         " /nomem /report " + text(home::kScanReportPath) + " > nul";
}

std::string scanReportDeleteCommand() {
  return deleteCommand(home::kScanReport, Messages::kDiscarded);
}

std::string killFileSortCommand() {
  return descendingSortCommand(home::kKillFileList, home::kFirstWorkingList);
}

std::string remainingFilesListingCommand() {
  return "dir/b /a:-d /s " + text(home::kWorkDirectoryLowerCase) + "\\*.* > " +
         text(home::kFirstWorkingList);
}

std::string killDirectorySortCommand() {
  return descendingSortCommand(home::kKillDirectoryList, home::kFirstWorkingList);
}

std::string homeDirectoriesListingCommand() {
  return "dir/b /a:d /s " + text(home::kHomeLowerCase) + " > " + text(home::kFirstWorkingList);
}

std::string workingListSortCommand() {
  return descendingSortCommand(home::kFirstWorkingList, home::kSecondWorkingList);
}

std::string firstWorkingListDeleteCommand() {
  return deleteCommand(home::kFirstWorkingList, Messages::kDiscarded);
}

std::string firstWorkingListDeleteShownCommand() {
  return deleteCommand(home::kFirstWorkingList, Messages::kShown);
}

std::string secondWorkingListDeleteCommand() {
  return deleteCommand(home::kSecondWorkingList, Messages::kDiscarded);
}

std::string killFileListDeleteCommand() {
  return deleteCommand(home::kKillFileList, Messages::kDiscarded);
}

std::string killDirectoryListDeleteCommand() {
  return deleteCommand(home::kKillDirectoryList, Messages::kDiscarded);
}

}  // namespace zebscan
