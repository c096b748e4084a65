// The quarantine's rules for partial copies, the temporary files the
// interpreter's copy writes before it puts a finished copy under its name
// (platform/dos/partial_copies.h holds the file services).
#pragma once

#include <cstdint>
#include <string_view>

namespace zebscan {

// How much of an archive's size the space probe writes: enough to tell a
// full disk or quota, little enough to stay quick for any archive.
inline constexpr std::uint64_t kSpaceProbeBytes = 1 << 20;

// Whether a copy of `bytes` bytes into the quarantine directory fails for
// want of space: a probe of at most kSpaceProbeBytes is written there and
// removed. Asked only once a copy did not arrive, to say why.
bool quarantineLacksSpaceFor(std::string_view quarantineDir, std::uint64_t bytes);

// Removes the partial copies a killed copy left in the quarantine
// directory; those whose copy still runs (another run's) are locked and
// stay. Only a run that holds the home's run log asks.
void removeLeftoverQuarantineCopies(std::string_view quarantineDir);

}  // namespace zebscan
