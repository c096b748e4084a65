#include "run/fatal_report.h"

#include "run/screen.h"

namespace zebscan {

void showFatalReport(const FatalStop& stop) {
  screen().lineEnd();
  printLine(
      {dos::errorMessage(stop.code), " in ", "module ", "RUZUVI1B", " at address ", stop.address});
}

}  // namespace zebscan
