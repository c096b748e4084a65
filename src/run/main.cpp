// zebscan: tests, scans and quarantines the ZIP archives of one directory
// in one unattended run. No command-line argument is read.
#include "run/run_sequence.h"
#include "run/screen.h"

int main() {
  int status = zebscan::runSequence();
  zebscan::screen().finish();
  return status;
}
