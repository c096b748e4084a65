// The home directory's names: the home itself, the work directory, the
// configuration file, the list files the child commands write and the
// stages read back, the scanner's report and the summary report.
//
//   \RUZUVI                the home directory, current for the whole run
//     ruzuvi.cfg           the configuration, read once at start-up
//     ruzuvi.ls0           the unsorted archive list, sorted into
//     ruzuvi.lst           the archive list, read twice, deleted at the end
//     zeb.1                the listing of a disk-usage snapshot
//     crcchk.lst           the archiver's test output for one archive
//     filelist.zeb         the contents listing of one archive
//     killfile.lst         the files extracted from one archive
//     killdir.lst          the directories extracted from one archive
//     zebvscn.1            the scanner's report for one archive
//     zeb1.lst, zeb2.lst   the cleanup's working lists, within one pass
//     ruzuvi.rpt           the summary report, replaced by every run
//     TEMPDIR              the work directory, where archives are extracted
//
// File names match without regard to letter case, so the two spellings a
// name has here ("\RUZUVI" and "\ruzuvi", "ruzuvi.lst" and "RUZUVI.LST")
// name one file; each command line and each step uses the spelling named
// for it below, so that the child command lines and the run log read the
// same in every run. Relative names are relative to the home directory,
// which is current whenever they are used.
#pragma once

#include <string_view>

namespace zebscan::home {

// The home directory, as the start-up, the extraction and the scan verdict
// make it current ...
inline constexpr std::string_view kHome = "\\RUZUVI";
// ... and as the start-up, the listing parse, the end of the run and the
// cleanup's directory listing write it.
inline constexpr std::string_view kHomeLowerCase = "\\ruzuvi";

// The work directory: its name inside the home directory, its path as the
// extraction makes it current and the kill-file list names it, and its path
// as the scanner's command line, the cleanup's listing and the
// kill-directory list write it.
inline constexpr std::string_view kWorkDirectoryName = "TEMPDIR";
inline constexpr std::string_view kWorkDirectory = "\\RUZUVI\\TEMPDIR";
inline constexpr std::string_view kWorkDirectoryLowerCase = "\\ruzuvi\\tempdir";

// The configuration file.
inline constexpr std::string_view kConfiguration = "ruzuvi.cfg";

// The archive list: listed into the unsorted list, sorted into the list;
// deleted at the end of the run under its upper-case name.
inline constexpr std::string_view kUnsortedArchiveList = "ruzuvi.ls0";
inline constexpr std::string_view kArchiveList = "ruzuvi.lst";
inline constexpr std::string_view kArchiveListUpperCase = "RUZUVI.LST";

// The listing of a disk-usage snapshot.
inline constexpr std::string_view kUsageListing = "zeb.1";

// The archiver's test output for the archive at hand.
inline constexpr std::string_view kTestOutput = "crcchk.lst";

// The contents listing of the archive at hand.
inline constexpr std::string_view kContentsListing = "filelist.zeb";

// The kill-file list: its name, the pattern the cleanup looks it up by and
// the name that lookup must find.
inline constexpr std::string_view kKillFileList = "killfile.lst";
inline constexpr std::string_view kKillFilePattern = "\\ruzuvi\\killfile.*";
inline constexpr std::string_view kKillFileListUpperCase = "KILLFILE.LST";
// The kill-directory list: its name, its path as the listing parse opens
// it, the pattern the cleanup looks it up by and the name that lookup must
// find.
inline constexpr std::string_view kKillDirectoryList = "killdir.lst";
inline constexpr std::string_view kKillDirectoryListPath = "\\ruzuvi\\killdir.lst";
inline constexpr std::string_view kKillDirectoryPattern = "\\ruzuvi\\killdir.*";
inline constexpr std::string_view kKillDirectoryListUpperCase = "KILLDIR.LST";

// The scanner's report: its name, and its path as the scanner is told it.
inline constexpr std::string_view kScanReport = "zebvscn.1";
inline constexpr std::string_view kScanReportPath = "\\ruzuvi\\zebvscn.1";

// The cleanup's working lists: a sorted kill list or a raw directory
// listing, and that listing sorted.
inline constexpr std::string_view kFirstWorkingList = "zeb1.lst";
inline constexpr std::string_view kSecondWorkingList = "zeb2.lst";

// The summary report.
inline constexpr std::string_view kSummaryReport = "ruzuvi.rpt";

}  // namespace zebscan::home
