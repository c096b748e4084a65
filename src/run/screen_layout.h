// Where the system writes on the screen: every row and column it places
// the cursor at, named by the region it belongs to.
//
//   rows 1-5,  columns 1-58   the banner
//   rows 1-3,  columns 61-80  the status panel: labels from column 61,
//                             values from column 73
//   rows 6-8                  the start-up lines
//   rows 10-18                the message area, where each stage writes its
//                             progress for the archive at hand (and the
//                             summary at the end, rows 10 to 16)
//   rows 22-23                the error area of the general error trap
#pragma once

namespace zebscan::layout {

struct Position {
  int row;
  int column;
};

// The status panel.
inline constexpr int kPanelLabelColumn = 61;
inline constexpr int kPanelValueColumn = 73;
inline constexpr int kTotalRow = 1;      // " Total ZIPs:"
inline constexpr int kArchiveNoRow = 2;  // "Doing File#:"
inline constexpr int kMovedRow = 3;      // "  Bad Files:"
inline constexpr Position kTotalValue{kTotalRow, kPanelValueColumn};
inline constexpr Position kArchiveNoValue{kArchiveNoRow, kPanelValueColumn};
inline constexpr Position kMovedValue{kMovedRow, kPanelValueColumn};

// The message area: its first row holds the stage's heading line, the
// second the stage's findings, the third the output of its commands.
inline constexpr int kMessageRow = 10;
inline constexpr int kFindingRow = 11;
inline constexpr int kCommandOutputRow = 12;
inline constexpr int kMessageRows = 9;  // rows 10 to 18
inline constexpr int kArchiveRows = 7;  // rows 10 to 16, blanked after each archive
// How many rows each step blanks, from the row it names.
inline constexpr int kArchiveStartFindingRows = 4;  // rows 11 to 14, as an archive starts
inline constexpr int kHeadingRows = 1;              // the heading line alone
inline constexpr int kExtractionRows = 2;           // heading and findings, before extraction
inline constexpr int kListingFindingRows = 1;       // the findings line, before the listing
inline constexpr int kSummaryRows = 4;              // rows 10 to 13, before the summary
inline constexpr Position kMessageLine{kMessageRow, 1};
inline constexpr Position kFindingLine{kFindingRow, 1};
inline constexpr Position kCommandOutputLine{kCommandOutputRow, 1};

// The error area.
inline constexpr Position kErrorLine{22, 1};

}  // namespace zebscan::layout
