#include "src/integrity/examined_upload.h"

#include "platform/dos/access.h"
#include "platform/dos/dos_error.h"
#include "src/integrity/integrity_check.h"
#include "src/integrity/settling.h"
#include "src/run/diagnostics.h"

namespace zebscan {

void pinArchive(Run& run) {
  ArchiveEvidence& e = run.evidence;
  e.pin.reset();
  e.settleSeconds = settleSeconds();
  try {
    e.pin = dos::pinUpload(archivePath(run.state));
  } catch (const dos::DosError& error) {
    e.pinState = error.code() == dos::kChangedWhileRead   ? PinState::kChangedWhileRead
                 : error.code() == dos::kPermissionDenied ? PinState::kHeldForWriting
                                                          : PinState::kUnreadable;
    return;
  }
  if (dos::heldOpenForWriting(*e.pin)) {
    e.pinState = PinState::kHeldForWriting;
  } else if (!run.upload && stillSettling(*e.pin, e.settleSeconds)) {
    e.pinState = PinState::kSettling;
  } else {
    e.pinState = PinState::kPinned;
  }
}

bool transferMayResume(const Run& run) {
  const ArchiveEvidence& e = run.evidence;
  return run.upload && e.pin && e.testCompleted && cutShort(e.testProblems) &&
         stillSettling(*e.pin, settleSeconds());
}

PinNow compareWithPin(const Run& run) {
  const ArchiveEvidence& e = run.evidence;
  if (!e.pin) return PinNow::kNotCompared;
  try {
    return dos::pinUpload(archivePath(run.state)) == *e.pin ? PinNow::kSame : PinNow::kChanged;
  } catch (const dos::DosError& error) {
    return error.code() == dos::kFileNotFound ? PinNow::kGone : PinNow::kChanged;
  }
}

void leaveForNextRun(Run& run, const ArchiveVerdict& verdict) {
  run.evidence.verdict = verdict.word;
  run.evidence.reason = verdict.reason;
  tellAboutUpload(run, verdict.what, verdict.why);
  if (!verdict.unfinished.empty()) {
    run.noteUnfinished(run.state.archiveName + " " + verdict.unfinished);
  }
}

void tellAboutUpload(Run& run, const std::string& what, const std::string& why) {
  const RunState& s = run.state;
  run.step([&] { run.writeLogLine({"--> ", s.archiveName, " ", what}); });
  std::string where = archivePath(s);
  try {
    where = dos::hostLocation(where);
  } catch (const dos::DosError&) {
  }
  diagnostics().say(s.archiveName + " (" + where + ") " + what + ": " + why);
}

}  // namespace zebscan
