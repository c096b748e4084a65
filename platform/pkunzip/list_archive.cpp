#include "platform/pkunzip/list_archive.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/pkunzip/entry_name.h"
#include "platform/pkunzip/methods/registry.h"

namespace pkunzip {

namespace {

std::string padLeft(std::string text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
std::string padRight(std::string text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string ratio(uint64_t size, uint64_t compressed) {
  if (size == 0 || compressed >= size) return "0%";
  return std::to_string(100 - (compressed * 100 + size - 1) / size) + "%";
}

// DOS attributes when the archive was made on DOS, OS/2 or Windows; the
// owner's write permission when it was made on a Unix system.
std::string attributes(const CentralEntry& entry, bool directory) {
  constexpr uint8_t kMadeOnUnix = 3;
  std::string attr = "----";
  const uint32_t dos = entry.externalAttributes & 0xff;
  if (entry.madeBy() == kMadeOnUnix) {
    const uint32_t mode = entry.externalAttributes >> 16;
    if (mode != 0 && (mode & 0200) == 0) attr[0] = 'r';
  } else {
    if (dos & 0x01) attr[0] = 'r';
    if (dos & 0x02) attr[1] = 'h';
    if (dos & 0x04) attr[2] = 's';
  }
  attr[3] = directory ? 'D' : '-';
  return attr;
}

std::string dateAndTime(std::time_t mtime) {
  std::tm tm{};
  char text[32] = "00-00-00  00:00";
  if (localtime_r(&mtime, &tm) != nullptr) {
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %02d:%02d", (tm.tm_mon + 1) % 100,
                  tm.tm_mday % 100, tm.tm_year % 100, tm.tm_hour % 100, tm.tm_min % 100);
  }
  return text;
}

// Commas would split the line for the field read; control bytes would
// break it. The archive name in the heading gets the same care.
std::string headingText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return out;
}

struct Listed {
  const CentralEntry* entry;
  std::string name;
  std::time_t modified;
};

void sortListing(std::vector<Listed>& lines, const ListingOrder& order) {
  using Key = ListingOrder::Key;
  auto less = [&](const Listed& a, const Listed& b) {
    switch (order.key) {
      case Key::kName:
        return a.name < b.name;
      case Key::kSize:
        return a.entry->size < b.entry->size;
      case Key::kDate:
        return a.modified < b.modified;
      case Key::kArchive:
        break;
    }
    return false;
  };
  if (order.key != Key::kArchive) std::stable_sort(lines.begin(), lines.end(), less);
  // Archive order is no sort to reverse: "-vr" lists the entries as they
  // stand, the order in which the run logs their corrected names.
  if (order.reverse && order.key != ListingOrder::Key::kArchive) {
    std::reverse(lines.begin(), lines.end());
  }
}

}  // namespace

bool parseListingOrder(std::string_view letters, ListingOrder& order) {
  for (char c : letters) {
    switch (c | 0x20) {
      case 'n':
        order.key = ListingOrder::Key::kName;
        break;
      case 's':
        order.key = ListingOrder::Key::kSize;
        break;
      case 'd':
        order.key = ListingOrder::Key::kDate;
        break;
      case 'r':
        order.reverse = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string entryLine(const CentralEntry& entry, const std::string& listedName) {
  const bool directory = entry.isDirectory();
  std::string method = methodName(entry.method);
  if (entry.encrypted()) method += '*';
  std::string line = padLeft(std::to_string(directory ? 0 : entry.size), 10);
  line += "  " + padRight(method, 9);
  line += padLeft(std::to_string(entry.compressedSize), 10);
  line += "  " + padLeft(ratio(entry.size, entry.compressedSize), 4);
  line += "  " + dateAndTime(entry.modified());
  line += "  " + hex(entry.crc, 8);
  line += "  " + attributes(entry, directory);
  line += "  " + listedName;
  return line;
}

int listArchive(const ArchiveArgument& archive, const ListingOrder& order, Output& out) {
  out.line("PKUNZIP (ZEBScan)  Listing " + headingText(archive.dosName));
  OpenArchiveFile source(archive);
  if (source.problem()) {
    out.line(problemLine(*source.problem()));
    return 2;
  }
  const ArchiveFile file(source.fd(), source.size());
  std::vector<Problem> problems;
  const std::optional<Layout> layout = readLayout(file, archive.dosName, problems);
  const auto fatal = std::find_if(problems.begin(), problems.end(),
                                  [](const Problem& p) { return p.severity == Severity::kError; });
  if (!layout || fatal != problems.end()) {
    out.line(problemLine(fatal != problems.end() ? *fatal : problems.front()));
    return 2;
  }
  std::vector<Listed> lines;
  for (const CentralEntry& entry : layout->entries) {
    const EntryPath path =
        mapEntryName(entry.name, entry.isDirectory() ? EntryType::kDirectory : EntryType::kByName);
    if (!path.empty()) lines.push_back({&entry, path.listedName(), entry.modified()});
  }
  sortListing(lines, order);

  out.line("");
  out.line("    Length  Method         Size  Ratio  Date      Time   CRC-32    Attr  Name");
  out.line("----------  --------  ---------  -----  --------  -----  --------  ----  ----");
  uint64_t totalSize = 0, totalCompressed = 0;
  for (const Listed& listed : lines) {
    out.line(entryLine(*listed.entry, listed.name));
    if (!listed.entry->isDirectory()) totalSize += listed.entry->size;
    totalCompressed += listed.entry->compressedSize;
  }
  out.line("----------            ---------  -----                                    ----");
  out.line(padLeft(std::to_string(totalSize), 10) + "            " +
           padLeft(std::to_string(totalCompressed), 9) + "  " +
           padLeft(ratio(totalSize, totalCompressed), 5) + "  " + std::to_string(lines.size()) +
           " entries");
  return 0;
}

}  // namespace pkunzip
