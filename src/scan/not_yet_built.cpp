// Placeholders for the content-scan stages until they are written: an
// intact archive is neither extracted nor scanned yet.
#include "scan/cleanup.h"
#include "scan/contents_listing.h"
#include "scan/extraction.h"
#include "scan/scan_verdict.h"

namespace zebscan {

void extractArchive(Run&) {}
void parseContentsListing(Run&) {}
void scanWorkDirectory(Run&) {}
void cleanWorkArea(Run&) {}

}  // namespace zebscan
