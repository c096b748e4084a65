// zebscan: tests, scans and quarantines the ZIP archives of one directory
// in one unattended run. The run takes no argument; the options only tell
// about the program or check its setup.
#include <cstdio>
#include <string_view>

#include "src/app/run_sequence.h"
#include "src/app/setup_report.h"
#include "src/run/diagnostics.h"
#include "src/run/screen.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: zebscan [--check | --help | --version]\n"
    "\n"
    "With no argument, runs once over the target directory named in\n"
    "\\RUZUVI\\ruzuvi.cfg: tests every *.zip archive, scans the intact ones and\n"
    "moves damaged or possibly infected archives to the quarantine directory.\n"
    "\n"
    "  --check    check the setup without touching any file; exit 0 or 1\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Drives: ZEBSCAN_DRIVE_X names the host directory of drive X: (C: is / when\n"
    "unset). See zebscan(1) and the operator's guide.\n";

constexpr std::string_view kVersion = "zebscan 1.00b\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("zebscan: takes at most one option\n", stderr);
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
    if (option == "--version") {
      std::fputs(kVersion.data(), stdout);
      return 0;
    }
    if (option == "--check") return zebscan::checkSetup();
    std::fprintf(stderr, "zebscan: unknown option %s\n", argv[1]);
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  const int status = zebscan::runSequence();
  zebscan::screen().finish();
  zebscan::diagnostics().finish();
  return status;
}
