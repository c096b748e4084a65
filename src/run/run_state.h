// RunState: the one record of run-wide values that every stage reads and
// writes directly.
#pragma once

#include <array>
#include <string>

namespace zebscan {

// The error trap in force.
enum class Trap { kNone, kGeneral, kSilent };

struct RunState;

// The DOS path of the archive at hand: `targetDir` \ `archiveName`.
std::string archivePath(const RunState& s);

struct RunState {
  // The configuration, read once at start-up.
  std::string targetDir;
  std::string logPath;
  std::string quarantineDir;
  std::string pauseFlag;

  std::string startTime;
  long totalArchives = 0;
  long archiveNo = 0;
  long movedCount = 0;
  std::string archiveName;
  std::string usageBefore;
  std::string usageAfter;
  // The last archive entry parsed in the run (field 9 of its listing line)
  // and fields 1 to 8 of the last line that set them; never cleared
  // between archives.
  std::string entryName;
  std::array<std::string, 8> entryFields;

  std::string lastErrorText;
  Trap activeTrap = Trap::kNone;
};

inline std::string archivePath(const RunState& s) { return s.targetDir + "\\" + s.archiveName; }

}  // namespace zebscan
