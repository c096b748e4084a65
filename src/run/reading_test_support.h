// Test support for the reading rules: a text file made from given bytes,
// open for input, and a printable form of bytes for failure messages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/drive_map.h"
#include "platform/dos/file.h"
#include "src/run/run_error.h"
#include "src/run/text_end.h"
#include "test_support/host_files.h"
#include "test_support/temp_dir.h"

namespace test_support {

// Bytes with control characters, quotes and bytes above 127 written as
// C escapes, so that a failing case names its input exactly.
inline std::string escaped(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (u < 32 || u > 126) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", u);
          out += hex;
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

// A file holding exactly `bytes`, in a fresh host directory, opened for
// input through its DOS path. The directory goes when the object does.
class TextFile {
 public:
  explicit TextFile(std::string_view bytes) {
    hostPath_ = dir_.path() + "/text.lst";
    test_support::writeHostFile(hostPath_, std::string(bytes));
    auto dosPath = dos::DriveMap::instance().fromHost(hostPath_);
    if (!dosPath) throw std::runtime_error(hostPath_ + " lies on no mapped drive");
    file_ = dos::File::open(dosPath->text(), dos::OpenMode::kInput);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  dos::File& file() { return *file_; }

 private:
  // Where the scratch directory goes: the host's temporary directory when
  // a mapped drive holds it, else the root of drive C:.
  static std::string scratchBase() {
    const dos::DriveMap& map = dos::DriveMap::instance();
    char* tmp = realpath("/tmp", nullptr);
    std::string base = tmp != nullptr ? tmp : "/tmp";
    free(tmp);
    if (map.fromHost(base)) return base;
    return map.hostRoot('C').value_or(base);
  }

  test_support::TempDir dir_{"zebscan-reading", scratchBase()};
  std::string hostPath_;
  std::unique_ptr<dos::File> file_;
};

// What a read loop over a list file records for a read that raises 62.
inline const std::string kPastEnd = "<62>";

// Reads `file` as every loop over a list file does: while it is not at
// the end of its text, one `read`; a read raising 62 is recorded as
// kPastEnd. Then checks that the file stays at its end: a further read
// raises 62 again.
template <class Read>
std::vector<std::string> readToEnd(dos::File& file, Read read) {
  std::vector<std::string> items;
  while (!zebscan::atEndOfText(file)) {
    try {
      items.push_back(read(file));
    } catch (const zebscan::RunError& e) {
      EXPECT_EQ(e.code(), 62);
      items.push_back(kPastEnd);
    }
  }
  for (int again = 0; again < 2; ++again) {
    try {
      read(file);
      ADD_FAILURE() << "a read at the end of the text returned";
    } catch (const zebscan::RunError& e) {
      EXPECT_EQ(e.code(), 62);
    }
  }
  return items;
}

// The error code `action` raises, or 0 when it returns.
template <class Action>
int codeRaised(Action action) {
  try {
    action();
  } catch (const zebscan::RunError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace test_support
