// The run's watch on its scan engine: what the engine's start said that
// the operator should hear, and after each archive whether the engine is
// still there.
//
// A lost engine (a clamd stopped or hanging, the scan service gone) would
// otherwise cost every remaining archive the scanner's whole wait and
// move each to quarantine unexamined. So after an archive whose scanner
// left no report, the run asks the engine itself; when no address of it
// answers, the loop ends there: the archives after it stay in the target
// directory, untouched, for the next run, and the run ends with status 2.
#pragma once

#include "platform/scan/run_engine.h"
#include "src/report/event_record.h"
#include "src/run/run.h"

namespace zebscan {

class EngineWatch {
 public:
  // `engine` may be null (none started): then there is nothing to watch.
  explicit EngineWatch(const scan::RunEngine* engine) : engine_(engine) {}

  // At start-up: the engine's warnings on standard error (a clamd of the
  // list that does not answer, an old database), and its facts in the
  // events file.
  void started(EventRecord& events) const;

  // After the archive at hand: a failover to a later clamd is said once
  // per run. Returns true when its scan left no report and the engine no
  // longer answers, said on standard error with the archives left, and
  // noted as unfinished.
  bool lostAfterArchive(Run& run);

 private:
  const scan::RunEngine* engine_;
  bool failoverSaid_ = false;
};

}  // namespace zebscan
