// The upload an examination applies to.
//
// Before the test the archive at hand is pinned (platform/dos/upload_pin.h):
// its file and its bytes. Its verdict is acted on only while the target
// still holds that file with those bytes; an upload another process is
// still writing is not judged at all, and is left for the next run.
#pragma once

#include <string>

#include "src/integrity/archive_verdict.h"
#include "src/run/run.h"

namespace zebscan {

// Pins the archive at hand into `run.evidence.pin`, and notes in
// `run.evidence.pinState` whether it is settled (the settling time of a
// night's run, settleSeconds(), in `run.evidence.settleSeconds`).
void pinArchive(Run& run);

// Whether the archive at hand may still be arriving: a run over one upload
// (zebscan --upload), whose test found it cut short and nothing else
// (cutShort), and which changed within the settling time. Its uploader
// may resume the transfer; a night's run judges it once it has settled.
bool transferMayResume(const Run& run);

// What the target holds now under the archive's name, against the pin:
// kSame, kChanged or kGone; kNotCompared when there was no pin.
PinNow compareWithPin(const Run& run);

// Tells of the archive at hand: the run-log line "--> NAME <what>" and a
// line on standard error naming its host path and `why`.
void tellAboutUpload(Run& run, const std::string& what, const std::string& why);

// Carries out a verdict that leaves the archive at hand in the target
// directory: tellAboutUpload, the events' verdict and reason, and the
// reason the run is unfinished, if any.
void leaveForNextRun(Run& run, const ArchiveVerdict& verdict);

}  // namespace zebscan
