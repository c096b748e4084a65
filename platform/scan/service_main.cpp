// scan-service: the run's scan engine, loaded once (scan_service.h).
//
//   scan-service LIFELINE_FD DIR [CLAMD_LIST]
//
// Started by the run (run_engine.h), never by hand: LIFELINE_FD is its
// end of the run's lifeline socket, DIR the private directory the run
// made for it; with CLAMD_LIST it inspects files beside those clamd
// servers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/scan/scan_service.h"

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 4) || argv[1][0] < '0' || argv[1][0] > '9') {
    std::fprintf(stderr, "scan-service: started by the run only\n");
    return 2;
  }
  // Nothing is left to flush or close: the engine it kept goes with the
  // process (scan_service.h).
  _exit(scan::serveScans(std::atoi(argv[1]), argv[2], argc == 4 ? argv[3] : ""));
}
