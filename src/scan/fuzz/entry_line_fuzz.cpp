// libFuzzer target for the contents listing's entry lines: the field
// splitter and the name correction on any line, with the invariants the
// cleanup relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/scan/entry_fields.h"
#include "src/scan/name_correction.h"

namespace {

// The position of the first "." in the last path part, 0 when none
// (1-based, as in the correction).
std::size_t lastPartBeforeDot(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.find('.');
  return dot == std::string_view::npos ? 0 : dot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  zebscan::EntryFields fields;
  std::string name = "EARLIER.TXT";
  zebscan::splitEntryLine(line, fields, name);
  // Field 9 is the rest of the line from some position on.
  if (name != "EARLIER.TXT" && line.substr(line.size() - name.size()) != name) std::abort();

  if (auto corrected = zebscan::correctedName(name, fields[zebscan::kAttrField])) {
    if (corrected->size() >= name.size()) std::abort();
    if (lastPartBeforeDot(*corrected) != 8) std::abort();
    // A corrected name is never corrected again.
    if (zebscan::correctedName(*corrected, fields[zebscan::kAttrField])) std::abort();
  }
  const std::string fileLine = zebscan::killFileLine(name);
  const std::string dirLine = zebscan::killDirectoryLine(name);
  if (fileLine.find('/') != std::string::npos || dirLine.find('/') != std::string::npos) {
    std::abort();
  }
  zebscan::isDirectoryEntry(fields[zebscan::kLengthField], fields[zebscan::kAttrField]);
  return 0;
}
