// libFuzzer target: reads arbitrary bytes as a list file, by the field
// read loop every list-file reader uses and by the line read loop, and
// checks what each read may give. Also feeds the bytes to the number read.
//
// Each input is written to one file in a private directory and read back
// through dos::File, so the file's buffering is exercised too.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/dos/drive_map.h"
#include "platform/dos/file.h"
#include "src/run/field_read.h"
#include "src/run/line_read.h"
#include "src/run/number_read.h"
#include "src/run/run_error.h"
#include "src/run/text_end.h"
#include "test_support/fuzz_support.h"

namespace {

using fuzz_support::check;

// One scratch file for the whole run, reached through its DOS path too.
struct Scratch {
  fuzz_support::ScratchFile file{"zebscan-fuzz", "fuzz.lst"};
  std::string dosPath;
  Scratch() {
    auto path = dos::DriveMap::instance().fromHost(file.path());
    check(path.has_value(), "scratch directory on a mapped drive");
    dosPath = path->text();
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// The length of the text: the bytes before the first Ctrl-Z.
std::size_t textLength(std::string_view bytes) {
  std::size_t end = bytes.find('\x1a');
  return end == std::string_view::npos ? bytes.size() : end;
}

template <class Read, class Check>
void readLoop(std::string_view bytes, Read read, Check checkItem) {
  auto file = dos::File::open(scratch().dosPath, dos::OpenMode::kInput);
  std::size_t total = 0;
  std::size_t reads = 0;
  while (!zebscan::atEndOfText(*file)) {
    // Every read consumes at least one byte of the text.
    check(++reads <= textLength(bytes), "reads bounded by the text");
    try {
      std::string item = read(*file);
      total += item.size();
      check(item.find('\0') == std::string::npos, "no NUL in an item");
      check(item.find('\x1a') == std::string::npos, "no Ctrl-Z in an item");
      checkItem(item);
    } catch (const zebscan::RunError& e) {
      check(e.code() == 62, "only error 62");
      check(zebscan::atEndOfText(*file), "62 only at the end of the text");
    }
  }
  check(total <= textLength(bytes), "items come from the text");
  int next = file->peek();
  check(next < 0 || next == zebscan::kEndOfTextMark, "stops at the end mark");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  scratch().file.write(data, size);

  readLoop(bytes, zebscan::fieldRead, [](const std::string& field) {
    // Only a quoted field holds a separator or untrimmed blanks, and a
    // quoted field holds no quote.
    bool needsQuotes =
        field.find_first_of(",\r\n") != std::string::npos ||
        (!field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' '));
    check(!needsQuotes || field.find('"') == std::string::npos, "unquoted field shape");
  });
  readLoop(bytes, zebscan::lineRead, [](const std::string& line) {
    check(line.find('\r') == std::string::npos, "no carriage return in a line");
  });

  double value = zebscan::numberRead(bytes);
  check(!std::isnan(value), "a number is never NaN");
  return 0;
}
