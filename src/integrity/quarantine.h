// The quarantine move: a damaged or possibly infected archive is copied to
// `quarantineDir`, deleted from `targetDir` and counted.
#pragma once

#include <string_view>

#include "run/run.h"

namespace zebscan {

// Copies the archive with "copy" (`separator` between source and
// destination: "," or " ,"), deletes it with "del" only when an identical
// copy arrived in `quarantineDir` (else raises 53 and the archive stays),
// adds one to `movedCount` and shows it at row 3, column 73.
void quarantineArchive(Run& run, std::string_view separator);

// The screen and log lines of a damaged archive, then its move.
void handleDamagedArchive(Run& run);

}  // namespace zebscan
