#include "src/integrity/quarantine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/access.h"
#include "platform/dos/directory.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/partial_copies.h"
#include "platform/dos/path_resolver.h"
#include "src/integrity/archive_verdict.h"
#include "src/integrity/examined_upload.h"
#include "src/integrity/partial_copy_rules.h"
#include "src/run/diagnostics.h"
#include "src/run/screen.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

constexpr std::size_t kCompareChunk = 1 << 20;
// How many names "NAME", "NAME.1", ... a free-name search looks at: other
// runs may fill names too, and the search must end whatever is there.
constexpr int kMaxQuarantineNames = 1000;

// The name the copy of `name` takes at try `n`: "NAME", then "NAME.1", ...
std::string candidateName(const std::string& copy, int n) {
  return n == 0 ? copy : copy + "." + std::to_string(n);
}

// Whether a regular file (not the null device, not a link) stands at
// `dosPath`.
bool fileAt(const std::string& dosPath) {
  if (dos::isNullDevice(dos::lastComponent(dosPath))) return false;
  try {
    dos::HostPath host = dos::resolvePath(dosPath);
    return host.exists && !dos::isDirectory(dosPath);
  } catch (const dos::DosError&) {
    return false;
  }
}

// Whether the file at `dosPath` holds exactly the bytes of `original`
// and is another file.
bool holdsSameBytes(dos::File& original, const std::string& dosPath) {
  if (!fileAt(dosPath)) return false;
  try {
    auto other = dos::File::open(dosPath, dos::OpenMode::kInput);
    if (other->identity() == original.identity()) return false;
    const std::uint64_t length = original.length();
    if (length != other->length()) return false;
    for (std::uint64_t at = 0; at < length; at += kCompareChunk) {
      // No more than is left: readAt makes room for all it is asked for.
      const auto chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, length - at));
      if (original.readAt(at, chunk) != other->readAt(at, chunk)) return false;
    }
    return other->length() == length;  // nothing was added meanwhile
  } catch (const dos::DosError&) {
    return false;
  }
}

// An earlier file put aside for the copy: its DOS path now and the host
// name it had.
struct PutAside {
  std::string dosPath;
  std::string hostName;
};

std::string hostNameOf(const std::string& dosPath) {
  const std::string host = dos::resolvePath(dosPath).path;
  return host.substr(host.rfind('/') + 1);
}

// An earlier, different archive of the same name in quarantine is kept
// under the first free name "NAME.1", "NAME.2", ... instead of being
// replaced by the copy. The rename never replaces anything, so a name that
// another run takes meanwhile is passed over.
std::optional<PutAside> keepEarlierQuarantined(dos::File& original, const std::string& copy) {
  if (!fileAt(copy) || holdsSameBytes(original, copy)) return std::nullopt;
  const std::string hostName = hostNameOf(copy);
  for (int n = 1; n < kMaxQuarantineNames; ++n) {
    const std::string aside = candidateName(copy, n);
    if (fileAt(aside)) continue;
    try {
      dos::renameFile(copy, aside);
      return PutAside{aside, hostName};
    } catch (const dos::DosError&) {
      if (!fileAt(copy)) return std::nullopt;  // another run moved it aside first
    }
  }
  return std::nullopt;
}

// An earlier file whose host name is a case variant of the copy's
// (GAME.ZIP in quarantine, game.zip copied) stood aside only because the
// copy would have been written over it; once the copy has a host name of
// its own, the earlier file takes its own back, so that every name holds
// the bytes the run log, standard error and the events file said it got.
void restoreCaseVariant(const PutAside& aside, const std::string& arrived) {
  if (hostNameOf(arrived) == aside.hostName) return;
  try {
    dos::renameToHostName(aside.dosPath, aside.hostName);
  } catch (const dos::DosError&) {
    diagnostics().say("the earlier " + aside.hostName + " in quarantine is kept as " +
                      aside.dosPath + ": its name was taken meanwhile");
  }
}

// Where the copy of `original` arrived: the first of "NAME", "NAME.1", ...
// that holds its bytes. Another run may have put its own archive of the
// same name first, or moved this copy aside. Raises 53 when none does, 61
// when the quarantine directory has no space left for it (the copy says
// why only on the screen).
std::string arrivedCopy(dos::File& original, const std::string& copy,
                        const std::string& quarantineDir) {
  for (int n = 0; n < kMaxQuarantineNames; ++n) {
    const std::string candidate = candidateName(copy, n);
    if (holdsSameBytes(original, candidate)) return candidate;
    if (n > 0 && !fileAt(candidate)) break;
  }
  const std::uint64_t size = original.length();
  if (quarantineLacksSpaceFor(quarantineDir, size)) {
    throw RunError(dos::kDiskFull, "no space left in the quarantine directory " + quarantineDir +
                                       " for the copy (" + std::to_string(size) +
                                       " bytes); the archive stays");
  }
  throw RunError(dos::kFileNotFound, "no copy of the archive arrived in the quarantine directory");
}

// Deletes the archive with "del", which removes it only while it is still
// the file that was copied; then checks that it is gone. An upload sent
// again under the same name meanwhile is kept; another file the name
// stands for now (a case variant, game.zip once GAME.ZIP is gone) is an
// upload of its own, listed by itself.
void deleteQuarantinedSource(const std::string& archive, const std::string& source,
                             const dos::FileIdentity& identity, const std::string& sourceHost) {
  if (dos::pathIdentity(source) == identity) dos::setReadOnly(source, false);
  // Always the copied file's identity: whatever else holds the name now is
  // an upload nobody has looked at.
  runChildCommand(archiveDeleteCommand(archive), {"ZEBSCAN_DELETE_IDENTITY=" + identity.text()});
  const std::optional<dos::FileIdentity> after = dos::pathIdentity(source);
  if (!after) return;
  if (*after == identity) {
    throw RunError(dos::kPathFileAccessError,
                   "the archive was copied to quarantine but could not be deleted from " +
                       dos::hostLocation(source) + ": it is still downloadable");
  }
  const std::string now = dos::hostLocation(source);
  if (now != sourceHost) return;
  diagnostics().say("a new upload of the same name arrived in " + now +
                    " while its predecessor was moved; it was kept and is processed next run");
}

// The copy goes into the quarantine directory only: raises 53, and no copy
// is made, when it does not exist or is anything but a directory.
void requireQuarantineDirectory(const std::string& quarantineDir) {
  if (dos::isDirectory(quarantineDir)) return;
  std::string where = quarantineDir;
  try {
    where += " (" + dos::hostLocation(quarantineDir) + ")";
  } catch (const dos::DosError&) {
  }
  throw RunError(dos::kFileNotFound, "the quarantine directory " + where +
                                         " does not exist or is not a directory, so no copy "
                                         "was made: make it (zebscan --check)");
}

// Whether the file opened as `original` is the one that was examined, and
// the target still holds it with the bytes that were examined. A verdict
// on other bytes is void: the caller examines the archive again.
bool stillTheExaminedFile(Run& run, dos::File& original) {
  const std::optional<dos::UploadPin>& pin = run.evidence.pin;
  if (!pin) return true;
  const bool same = original.identity().file == pin->file && compareWithPin(run) == PinNow::kSame;
  if (!same) run.evidence.changed = true;
  return same;
}

}  // namespace

void quarantineArchive(Run& run, std::string_view separator, std::string_view reason) {
  RunState& s = run.state;
  run.evidence.reason = reason;
  const std::string archive = archiveArgument(s.targetDir, s.archiveName);
  const std::string source = archivePath(s);
  const std::string copy = s.quarantineDir + "\\" + s.archiveName;
  // The archive as it is copied: the check and the delete go by this file,
  // not by its name.
  std::unique_ptr<dos::File> original;
  dos::FileIdentity identity;
  std::string sourceHost;
  std::optional<PutAside> aside;
  std::string arrived;
  bool noDirectory = false;  // nothing to look for in quarantine
  bool moved = false;
  run.step([&] {
    original = dos::File::open(source, dos::OpenMode::kInput);
    identity = original->identity();
    sourceHost = dos::hostLocation(source);
    if (!stillTheExaminedFile(run, *original)) return;
    noDirectory = true;
    requireQuarantineDirectory(s.quarantineDir);
    noDirectory = false;
    aside = keepEarlierQuarantined(*original, copy);
    // The copy goes into the directory or fails: a directory that went
    // missing meanwhile never becomes a file of its name.
    runChildCommand(quarantineCopyCommand(archive, separator, s.quarantineDir),
                    {"ZEBSCAN_COPY_INTO_DIRECTORY=1"});
  });
  run.step([&] {
    if (run.evidence.changed || noDirectory) return;
    arrived = arrivedCopy(openedFile(original), copy, s.quarantineDir);
    if (aside) restoreCaseVariant(*aside, arrived);
    // The copy holds the examined bytes; the delete waits until the name
    // is seen to hold them too, so that bytes written since are kept.
    if (!stillTheExaminedFile(run, openedFile(original))) return;
    // The lines that say why it moves were written before the move began:
    // on the disk before the archive leaves the target directory, as its
    // copy is, so that a power cut never leaves it in quarantine
    // unexplained. The same sync takes the events line of the move before.
    syncMoveRecords(run);
    deleteQuarantinedSource(archive, source, identity, sourceHost);
    moved = true;
  });
  run.step([&] { closeFile(original); });
  if (run.evidence.changed) {
    diagnostics().say(
        s.archiveName + " (" + std::string(reason) +
        ") changed while it was examined and was not moved" +
        (arrived.empty() ? "" : "; a copy of the examined file is in quarantine as " + arrived));
    return;
  }
  run.step([&] { s.movedCount += 1; });
  run.step([&] {
    moveTo(layout::kMovedValue);
    printLine({consoleNumber(s.movedCount)});
  });
  if (!moved) {
    // Named by its host file, or each of them where the DOS name stands
    // for several: none is left without a name.
    const std::vector<std::string> hosts = dos::hostPathsOf(source);
    std::string named;
    for (const std::string& host : hosts) {
      named += (named.empty() ? " as " : ", ") + dos::visibleHostPath(host);
    }
    if (hosts.size() > 1) {
      run.step([&] {
        run.writeLogLine({"*** ", s.archiveName,
                          " stands for more than one file, none moved:", named.substr(3)});
      });
    }
    diagnostics().say(s.archiveName + " (" + std::string(reason) +
                      ") could not be moved to quarantine and stays in " + s.targetDir + named);
    if (!hosts.empty()) run.noteUnfinished(s.archiveName + " could not be moved to quarantine");
  } else {
    run.evidence.movedTo = dos::hostLocation(arrived);
    diagnostics().say(s.archiveName + " was moved to quarantine as " + arrived + ": " +
                      std::string(reason));
    diagnostics().noteMoved();
  }
}

void handleDamagedArchive(Run& run) {
  const RunState& s = run.state;
  run.step([&] { moveTo(layout::kFindingLine); });
  run.step([&] { printLine({"-> ZEBScan detected that ", s.archiveName, " has Errors !"}); });
  run.step([&] { printLine({"--> ZEBScan is moving ", s.archiveName, " to ", s.quarantineDir}); });
  run.step([&] { run.writeLogLine({"-> ZEBScan detected that ", s.archiveName, " had Errors"}); });
  run.step([&] { run.writeLogLine({"--> ", s.archiveName, " was moved to ", s.quarantineDir}); });
  const ArchiveVerdict verdict = judgeArchive(run.evidence);
  run.evidence.verdict = verdict.word;
  quarantineArchive(run, kDamagedCopySeparator, verdict.reason);
  run.step([&] { moveTo(layout::kMessageLine); });
}

}  // namespace zebscan
