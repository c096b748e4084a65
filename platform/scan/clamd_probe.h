// Whether a clamd reports what it cannot examine, found by asking it: for
// a clamd whose configuration the run cannot read or trust (one that no
// clamd.conf describes, one reached over TCP, one on a socket not owned
// by the clamd user of its clamd.conf).
//
// Two probes, built in memory and never stored, each handed over as a
// scan's file is:
//   - the EICAR test file in an encrypted ZIP: a clamd with
//     AlertEncryptedArchive reports "Heuristics.Encrypted.Zip"; one
//     without cannot look inside and answers OK.
//   - a file past clamd's limits: on a unix socket, a sparse file of
//     3 GiB beginning with the EICAR file, larger than clamd scans
//     whatever its MaxFileSize says (the descriptor is passed, clamd reads
//     its size only); over TCP, where every byte is sent, the EICAR file
//     in ZIPs nested kProbeDepth deep, past any usual MaxRecursion. A
//     clamd with AlertExceedsMax reports "Heuristics.Limits.Exceeded.*";
//     one without answers OK.
#pragma once

#include <string>
#include <vector>

#include "platform/scan/clamd_address.h"

namespace scan {

inline constexpr int kProbeDepth = 64;

// The EICAR test file, put together here so that no scanner flags this
// program itself.
std::string eicarTestFile();

// A ZIP holding `data` stored as `name`; with `password`, encrypted with
// the traditional PKWARE cipher.
std::string storedZip(const std::string& name, const std::string& data,
                      const std::string& password = "");

// The EICAR file in ZIPs nested `depth` deep.
std::string nestedZip(int depth);

struct ProbeOutcome {
  bool answered = false;              // false: `problems` says why no probe got an answer
  std::vector<std::string> missing;   // clamd.conf lines the probes showed missing
  std::vector<std::string> problems;  // what each failed probe came back as
};

// Sends both probes to the clamd at `address`, each send and receive
// waiting at most `timeoutSeconds`.
ProbeOutcome probeClamd(const ClamdAddress& address, int timeoutSeconds);

// Whether the engine at `address` (a clamd or the scan service) scans:
// a session opens and a file of a few clean bytes, handed over as a
// scan's file is, comes back with an answer, each within
// `timeoutSeconds`. Empty when it does, else why not. One try, no retry:
// for the run's judgement of an engine whose scan failed.
std::string smallScanProblem(const ClamdAddress& address, int timeoutSeconds);

}  // namespace scan
