// The fixed parts of the screen: the banner (rows 1 to 5, columns 1 to 58)
// and the status panel (rows 1 to 3, from column 61).
#pragma once

namespace zebscan {

// Rows 1 to 5 from the cursor's row: five items of 58 characters, each
// with a line end, framed on the right and below by full blocks.
void showBanner();

// The labels " Total ZIPs:", "Doing File#:", "  Bad Files:" at column 61 of
// rows 1 to 3, and `totalArchives` at row 1, column 73.
void showStatusPanel(long totalArchives);

}  // namespace zebscan
