#include "src/integrity/examined_upload.h"

#include "platform/dos/access.h"
#include "platform/dos/dos_error.h"
#include "src/integrity/integrity_check.h"
#include "src/run/diagnostics.h"

namespace zebscan {

UploadReadiness pinArchive(Run& run, std::string& why) {
  ArchiveEvidence& e = run.evidence;
  e.pin.reset();
  try {
    e.pin = dos::pinUpload(archivePath(run.state));
  } catch (const dos::DosError& error) {
    if (error.code() != dos::kPermissionDenied) return UploadReadiness::kReady;
    why = "it changed while it was read";
    return UploadReadiness::kStillWritten;
  }
  const int settle = dos::settleSeconds();
  if (dos::heldOpenForWriting(*e.pin)) {
    why = "another process holds it open for writing";
  } else if (!run.upload && dos::stillSettling(*e.pin, settle)) {
    why = "it was modified less than " + std::to_string(settle) +
          " seconds ago (ZEBSCAN_SETTLE_SECONDS)";
  } else {
    return UploadReadiness::kReady;
  }
  return UploadReadiness::kStillWritten;
}

bool transferMayResume(const Run& run) {
  const ArchiveEvidence& e = run.evidence;
  return run.upload && e.pin && e.testCompleted && cutShort(e.testProblems) &&
         dos::stillSettling(*e.pin, dos::settleSeconds());
}

UploadNow compareWithPin(const Run& run) {
  const ArchiveEvidence& e = run.evidence;
  if (!e.pin) return UploadNow::kPinned;
  try {
    return dos::pinUpload(archivePath(run.state)) == *e.pin ? UploadNow::kPinned
                                                            : UploadNow::kChanged;
  } catch (const dos::DosError& error) {
    return error.code() == dos::kFileNotFound ? UploadNow::kGone : UploadNow::kChanged;
  }
}

void leaveForNextRun(Run& run, const std::string& what, const std::string& why) {
  run.evidence.verdict = kLeftUntouched;
  run.evidence.reason = what + ": " + why;
  tellAboutUpload(run, what, why);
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
