// Run: the state of one run and the machinery every step runs under.
//
// No step checks its own outcome. A step that fails raises a RunError; the
// trap in force handles it and the run goes on with the step after the
// failed one, the rest of the failed step left undone:
//   - the general error trap writes a run-log line and rows 22 and 23;
//   - the silent error trap does nothing;
//   - with no trap in force, or when the trap itself fails, the run stops
//     with the fatal error report (FatalStop reaches runSequence).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/file.h"
#include "src/run/archive_evidence.h"
#include "src/run/run_error.h"
#include "src/run/run_state.h"

namespace zebscan {

// Ends the run: thrown when no trap can handle a failure.
struct FatalStop {
  int code;
  std::string address;  // "XXXX:XXXX", the failing step in this build
  int firstCode = 0;    // the failure the trap could not handle
  std::string detail;   // that failure in plain words, when known
};

// Ends the run between two steps: a signal asked it to stop.
struct StopRequest {
  int signal;
};

// Whether a failing step is worth telling the operator about.
enum class Diagnose {
  kYes,
  kNo,  // a failure every ordinary run has (no contents listing at the end)
};

// "XXXX:XXXX" for a place in the source: the file as the segment, the
// line as the offset.
std::string stepAddress(const std::source_location& where);

class Run {
 public:
  RunState state;
  std::unique_ptr<dos::File> runLog;       // open from start-up to the summary
  std::unique_ptr<dos::File> archiveList;  // open over the per-archive loop
  ArchiveEvidence evidence;                // of the archive at hand
  // What the run is doing, for the operator's line when it stops ("reading
  // the configuration file ruzuvi.cfg"); empty once the loop runs.
  std::string activity;
  bool ownsHome = false;  // the run log is ours: no other run uses this home
  // A run over one upload as it arrives (zebscan --upload PATH): the path
  // as given, and the upload's DOS name in the target directory once
  // found. Such a run judges the upload at once, since its caller says it
  // is complete (no settling time; a writer still holding it open counts).
  std::optional<std::string> upload;
  std::string uploadName;
  bool uploadMissing = false;  // the path names no file of the target directory
  // The run log, opened while a run over one upload waits its turn (other
  // runs held it); the run's own open takes it over. Not runLog before
  // that: a failing step of the start-up still stops the run.
  std::unique_ptr<dos::File> awaitedRunLog;
  bool uploadWaitedOut = false;  // the run log stayed held for the whole wait
  // Why the run, though it ended normally, did not do all it should: an
  // upload left unexamined, or a bad one left in the target. Any reason
  // makes the exit status 2, so that an operator's script can tell.
  std::vector<std::string> unfinished;
  // The events file, while it holds a moved archive's line that is not
  // yet on the disk (syncMoveRecords writes it out); "" otherwise.
  std::string unsyncedEvents;

  // Notes one such reason (said on standard error by the caller).
  void noteUnfinished(std::string reason) { unfinished.push_back(std::move(reason)); }

  // Runs one step under the trap in force.
  void step(const std::function<void()>& body,
            std::source_location where = std::source_location::current());
  void step(const std::function<void()>& body, Diagnose diagnose,
            std::source_location where = std::source_location::current());

  // The end-of-data test of a loop over `file`, run as a step. True at the
  // end; true as well when the test fails (the file is not open), after the
  // trap has handled it, so that the loop ends.
  bool atEnd(const std::unique_ptr<dos::File>& file,
             std::source_location where = std::source_location::current());

  // Puts a trap in force; lastErrorText is left alone.
  void putTrap(Trap trap) { state.activeTrap = trap; }

  // Writes one run-log line item by item, then CR LF. A failing item cuts
  // the line there. Raises 52 when the log is not open, 61 on a full disk.
  void writeLogLine(std::initializer_list<std::string_view> items);

 private:
  void generalTrap(int code);
  void tellOperator(const RunError& error, const std::source_location& where) const;
};

// The open file behind `file`; raises 52 when it is not open.
dos::File& openedFile(const std::unique_ptr<dos::File>& file);

// Closes `file` if it is open; closing a closed file is no error.
void closeFile(std::unique_ptr<dos::File>& file);

// Writes `file` out to the disk if it is open (dos::File::sync), so that
// what it says outlives a power cut. Raises nothing: a file that is not
// open has had its failure reported already.
void syncIfOpen(const std::unique_ptr<dos::File>& file);

// Writes out to the disk what records the moves so far: the run log and,
// when it holds a moved archive's line not yet there, the events file.
// Called before an archive leaves the target directory for quarantine.
void syncMoveRecords(Run& run);

}  // namespace zebscan
