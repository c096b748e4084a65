// The run's scan service: one libclamav engine, loaded once, for every
// scan of a run (started by RunEngine, run_engine.h).
//
// It listens on DIR/engine.sock, DIR being the run's private directory
// (mode 0700), and answers the part of clamd's protocol the scanner uses
// (clamd_session.h): IDSESSION, VERSION (the engine's description),
// PING, FILDES (the file handed over as a descriptor) and END. A FILDES
// is answered "fd[N]: OK", "fd[N]: NAME FOUND" or "fd[N]: REASON ERROR",
// the last for a file the engine could not examine. The files of one
// session are scanned side by side by a few worker threads, as many as
// the CPUs the service may use and at most eight, all sharing the one
// engine; their answers come as they are ready (service_session.h).
//
// The lifeline is a socket whose other end only the run holds: the
// service's first line on it is "READY COUNT TIME" (the signatures loaded
// and when their database was made, database_time.h) or "FAILED reason",
// and when it
// reads the end of it (the run ended or died, SIGKILL included) it
// removes DIR with everything in it and exits.
//
// In inspection mode, beside clamd (run_engine.h), the engine has no
// signatures: it walks every file as libclamav does and inspects every
// layer (layer_inspection.h), with the limits of the clamd.conf that
// describes those clamd servers (ClamAV's defaults when none does), and
// hands what it expands to clamd (clamd_expansion.h). It reports what
// cannot be examined and what clamd finds in the expansions; clamd scans
// the file itself as well, asked by the scanner. Its READY line says
// "READY 0 0".
#pragma once

#include <string>

namespace scan {

// Serves until the lifeline closes; in inspection mode for the clamd
// servers `inspectFor` names (as ZEBSCAN_CLAMD does), when not empty.
// Returns the exit status: 0, or 1 when the engine or the socket could
// not start. After serving, the engine is left to the end of the process
// (the caller ends it with _exit).
int serveScans(int lifeline, const std::string& directory, const std::string& inspectFor = "");

}  // namespace scan
