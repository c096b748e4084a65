// The upload an examination applies to.
//
// Before the test the archive at hand is pinned (platform/dos/upload_pin.h):
// its file and its bytes. Its verdict is acted on only while the target
// still holds that file with those bytes; an upload another process is
// still writing is not judged at all, and is left for the next run.
#pragma once

#include <string>

#include "src/run/run.h"

namespace zebscan {

enum class UploadReadiness {
  kReady,         // pinned, or unreadable (then examined all the same, never clean)
  kStillWritten,  // held open for writing, or modified within the settling time
};

// Pins the archive at hand into `run.evidence.pin`. When it is not ready,
// `why` says so in plain words ("it is held open for writing").
UploadReadiness pinArchive(Run& run, std::string& why);

// Whether the archive at hand may still be arriving: a run over one upload
// (zebscan --upload), whose test found it cut short and nothing else
// (cutShort), and which changed within the settling time. Its uploader
// may resume the transfer; a night's run judges it once it has settled.
bool transferMayResume(const Run& run);

enum class UploadNow { kPinned, kChanged, kGone };

// What the target holds now under the archive's name, against the pin.
// kPinned as well when there was no pin (nothing to compare).
UploadNow compareWithPin(const Run& run);

// Tells of the archive at hand: the run-log line "--> NAME <what>" and a
// line on standard error naming its host path and `why`.
void tellAboutUpload(Run& run, const std::string& what, const std::string& why);

// Leaves the archive at hand untouched for the next run: tellAboutUpload
// and the events' verdict.
void leaveForNextRun(Run& run, const std::string& what, const std::string& why);

}  // namespace zebscan
