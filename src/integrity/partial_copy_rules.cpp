/*
 * Hands the quarantine's partial-copy work to the dos file services.
 */
#include "src/integrity/partial_copy_rules.h"

#include <algorithm>

#include "platform/dos/partial_copies.h"

namespace zebscan {

bool quarantineLacksSpaceFor(std::string_view quarantineDir, std::uint64_t bytes) {
  // A 5 MiB archive is probed with 1 MiB, a smaller one with its own size.
  return dos::probeLacksSpace(quarantineDir, std::min(bytes, kSpaceProbeBytes));
}

void removeLeftoverQuarantineCopies(std::string_view quarantineDir) {
  dos::removeStalePartialCopies(quarantineDir);
}

}  // namespace zebscan
