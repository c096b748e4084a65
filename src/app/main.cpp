// zebscan: tests, scans and quarantines the ZIP archives of one directory
// in one unattended run. The run takes no argument; --upload runs it over
// one upload as it arrives, the other options tell about the program or
// check its setup.
#include <cstdio>
#include <string>
#include <string_view>

#include "src/app/run_sequence.h"
#include "src/app/setup_report.h"
#include "src/run/diagnostics.h"
#include "src/run/screen.h"

namespace {

constexpr char kSynopsis[] = "zebscan [--upload PATH | --check | --help | --version]";

// The operator's reference: the options, the exit statuses and the settings
// read from the environment. The manual page, the README and the operator's
// guide list the same (tests/docs/interface_docs_test.py compares them with
// this text); settings the run makes for its own programs are not here.
constexpr char kHelp[] =
    "\n"
    "With no argument, runs once over the target directory named in\n"
    "\\RUZUVI\\ruzuvi.cfg: tests every *.zip archive, scans the intact ones and\n"
    "moves damaged or possibly infected archives to the quarantine directory.\n"
    "\n"
    "Options:\n"
    "  --upload PATH  run over the one upload PATH of the target directory, as\n"
    "              it arrives: exit 0 kept, 1 moved to quarantine, 2 not examined\n"
    "  --check     check the setup without touching any file; exit 0 or 1\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status:\n"
    "  0           every listed upload was examined and every bad one moved\n"
    "  1           --upload: the archive was moved to quarantine\n"
    "  2           the run ended normally but left an upload unexamined or a bad\n"
    "              one in the target directory; also a usage error\n"
    "  255         the fatal error report: the run stopped\n"
    "  128+signal  stopped by SIGHUP, SIGINT or SIGTERM\n"
    "\n"
    "Settings (environment):\n"
    "  ZEBSCAN_DRIVE_C ... ZEBSCAN_DRIVE_Z\n"
    "                                  host directory of each drive (unset C: is /)\n"
    "  COMSPEC                         the command interpreter (default: zebcmd)\n"
    "  PATH                            where the interpreter finds other commands\n"
    "  ZEBSCAN_SIGNATURES              ClamAV database file or directory to load\n"
    "  ZEBSCAN_CLAMD                   clamd sockets or HOST:PORT, comma-separated\n"
    "  ZEBSCAN_CLAMD_CONF              system clamd's config (/dev/null: never ask)\n"
    "  ZEBSCAN_DATABASE_MAX_AGE_DAYS   older database: a warning (default 7, 0: never)\n"
    "  ZEBSCAN_SCAN_MAX_FILESIZE       bytes of one file scanned at most\n"
    "  ZEBSCAN_SCAN_MAX_SCANSIZE       bytes scanned at most within one file\n"
    "  ZEBSCAN_SCAN_MAX_RECURSION      archives nested at most\n"
    "  ZEBSCAN_SCAN_MAX_FILES          members of one file at most\n"
    "  ZEBSCAN_SCAN_TIMEOUT            seconds for each whole answer of the engine\n"
    "  ZEBSCAN_PKUNZIP_MAX_TOTAL       bytes one archive may expand to (default 4G)\n"
    "  ZEBSCAN_PKUNZIP_MAX_RATIO       largest expanded/compressed size of an entry\n"
    "  ZEBSCAN_PKUNZIP_RATIO_MIN_SIZE  entries from this size on have the ratio\n"
    "  ZEBSCAN_PKUNZIP_THREADS         archiver threads (default: CPUs, at most 8)\n"
    "  ZEBSCAN_EVENTS                  file for a JSON line per archive and per run\n"
    "  ZEBSCAN_SETTLE_SECONDS          seconds an upload must settle (default 60)\n"
    "  ZEBSCAN_UPLOAD_WAIT_SECONDS     --upload: wait for a run holding the log (600)\n"
    "  ZEBSCAN_ONE_CPU                 0: every command left to the scheduler\n"
    "  ZEBSCAN_RESIDENT_INTERPRETER    0: bundled zebcmd started anew per command\n"
    "  TMPDIR                          engine directory (else a tmpfs at hand, or /tmp)\n"
    "  LC_ALL, LC_CTYPE, LANG          UTF-8 in the name: UTF-8 boxes on a terminal\n"
    "\n"
    "See zebscan(1) and the operator's guide, operator.md.\n";

// Set by the build from the project's version (CMakeLists.txt).
constexpr std::string_view kVersion = "zebscan " ZEBSCAN_VERSION_TEXT "\n";

}  // namespace

int main(int argc, char** argv) {
  // A usage error gets one line, as every line of standard error is one
  // message to the operator.
  if (argc == 3 && std::string_view(argv[1]) == "--upload") {
    const int status = zebscan::runSequence(std::string(argv[2]));
    zebscan::screen().finish();
    zebscan::diagnostics().finish();
    return status;
  }
  if (argc > 2) {
    std::fprintf(stderr, "zebscan: takes at most one option; usage: %s\n", kSynopsis);
    return 2;
  }
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      std::printf("Usage: %s\n%s", kSynopsis, kHelp);
      return 0;
    }
    if (option == "--version") {
      std::fputs(kVersion.data(), stdout);
      return 0;
    }
    if (option == "--check") return zebscan::checkSetup();
    if (option == "--upload") {
      std::fprintf(stderr, "zebscan: --upload needs the path of the upload; usage: %s\n",
                   kSynopsis);
      return 2;
    }
    std::fprintf(stderr, "zebscan: unknown option %s; usage: %s\n", argv[1], kSynopsis);
    return 2;
  }
  const int status = zebscan::runSequence();
  zebscan::screen().finish();
  zebscan::diagnostics().finish();
  return status;
}
