#include "src/app/engine_watch.h"

#include "src/run/diagnostics.h"

namespace zebscan {

void EngineWatch::started(EventRecord& events) const {
  if (engine_ == nullptr) return;
  for (const std::string& warning : engine_->warnings()) diagnostics().say(warning);
  events.noteEngine(engine_->description(), engine_->signatureCount(), engine_->databaseTime());
}

bool EngineWatch::lostAfterArchive(Run& run) {
  if (engine_ == nullptr) return false;
  const ArchiveEvidence& evidence = run.evidence;
  if (!failoverSaid_) {
    const std::string warning = engine_->failoverWarning(evidence.engine);
    if (!warning.empty()) {
      diagnostics().say(warning);
      failoverSaid_ = true;
    }
  }
  if (!evidence.scanUnreported) return false;
  std::string why;
  if (engine_->answers(why)) return false;
  const RunState& s = run.state;
  const long left = s.totalArchives - s.archiveNo;
  diagnostics().say("the scan engine, " + engine_->whereText() + ", no longer answers (" + why +
                    "): the run stopped after " + s.archiveName + " and left " +
                    std::to_string(left) + (left == 1 ? " archive" : " archives") + " in " +
                    s.targetDir + " for the next run; start the engine again (zebscan --check)");
  run.noteUnfinished("the scan engine was lost");
  return true;
}

}  // namespace zebscan
