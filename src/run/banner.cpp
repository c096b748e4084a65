#include "src/run/banner.h"

#include <string>

#include "src/run/screen.h"

namespace zebscan {
namespace {

constexpr char kFullBlock = static_cast<char>(219);
constexpr std::size_t kBannerWidth = 58;

// `text` padded with blanks to column 57, a full block in column 58.
std::string bannerLine(const std::string& text) {
  std::string line = text;
  line.resize(kBannerWidth - 1, ' ');
  return line + kFullBlock;
}

}  // namespace

void showBanner() {
  printLine({bannerLine(" ZEBScan ( Quorvale zip virus SCANer )")});
  printLine({bannerLine(" Version 1.00b")});
  printLine({bannerLine(" Tests, scans and quarantines uploaded ZIP archives")});
  printLine({bannerLine(" Unattended run: see the run log and RUZUVI.RPT")});
  printLine({std::string(kBannerWidth, kFullBlock)});
}

void showStatusPanel(long totalArchives) {
  moveTo(layout::kTotalRow, layout::kPanelLabelColumn);
  printLine({" Total ZIPs:"});
  moveTo(layout::kArchiveNoRow, layout::kPanelLabelColumn);
  printLine({"Doing File#:"});
  moveTo(layout::kMovedRow, layout::kPanelLabelColumn);
  printLine({"  Bad Files:"});
  moveTo(layout::kTotalValue);
  printLine({consoleNumber(totalArchives)});
}

}  // namespace zebscan
