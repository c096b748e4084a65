// The quarantine move: a damaged or possibly infected archive is copied to
// `quarantineDir`, deleted from `targetDir` and counted.
#pragma once

#include <string_view>

#include "src/run/run.h"

namespace zebscan {

// Copies the archive with "copy" (`separator` between source and
// destination: "," or " ,"), deletes it with "del" only when a copy with
// its bytes arrived in `quarantineDir` (else raises 53 and the archive
// stays), adds one to `movedCount` and shows it at row 3, column 73. An
// earlier, different archive of the same name in quarantine is kept under
// "NAME.1", "NAME.2", ...; the delete removes only the file that was
// copied, and a delete that leaves it in place raises 75. `reason` is the
// operator's: why the archive is moved.
void quarantineArchive(Run& run, std::string_view separator, std::string_view reason);

// The screen and log lines of an archive whose test found errors or gave
// no result, then its move for the reason judgeArchive gives.
void handleDamagedArchive(Run& run);

}  // namespace zebscan
