// Problems found in an archive, their markers, and the program's output.
//
// Every problem is printed as one line that begins with its marker,
// "PKUNZIP: (Wnn)" for a warning or "PKUNZIP: (Enn)" for an error, nn from
// 01 to 26 (the table in docs/pkunzip.md). The system counts an archive as
// damaged when any marker shows anywhere in the test output, so a problem
// line is the only place a marker may appear. Lines end in CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pkunzip {

// The problem codes. The numbers are the marker's two digits and must
// never change: operators search logs for them.
enum class Code : int {
  // warnings
  kBytesBefore = 1,        // W01 data before the first entry
  kBytesAfter = 2,         // W02 data after the end record and its comment
  kEncrypted = 3,          // W03 encrypted entry, not tested or extracted
  kOverLimit = 4,          // W04 entry would pass an extraction limit
  kNameCollision = 5,      // W05 a file where a directory is needed
  kUnaccountedBytes = 6,   // W06 bytes between entries or before the directory
  kDirectoryWithData = 7,  // W07 directory entry that holds data
  kNameNotCreatable = 8,   // W08 name too long for the host file system
  kZip64Locator = 9,       // W09 zip64 locator not right after the record it points at
  kDuplicateName = 10,     // W10 two entries of one name
  // errors
  kNotFound = 1,           // E01 archive missing
  kUnreadable = 2,         // E02 archive cannot be read
  kNotZip = 3,             // E03 no end record: not a ZIP archive
  kEndRecord = 4,          // E04 end record inconsistent
  kCentralDirectory = 5,   // E05 central directory entry damaged
  kZip64EndRecord = 6,     // E06 zip64 end record missing or inconsistent
  kLocalHeader = 7,        // E07 local header missing or damaged
  kLocalName = 8,          // E08 local header name differs
  kLocalMethod = 9,        // E09 local header method or flags differ
  kLocalSizes = 10,        // E10 local header CRC or sizes differ
  kPastEnd = 11,           // E11 entry data reaches past the archive data
  kOverlap = 12,           // E12 entries overlap
  kCrc = 13,               // E13 CRC-32 mismatch
  kSize = 14,              // E14 uncompressed size differs
  kCompressedData = 15,    // E15 compressed data damaged or cut short
  kCompressedLength = 16,  // E16 data after the end of the compressed stream
  kMethod = 17,            // E17 compression method not supported
  kDataDescriptor = 18,    // E18 data descriptor missing or different
  kLibraryOpen = 19,       // E19 the ZIP library cannot open the archive
  kReadError = 20,         // E20 read error
  kMultiDisk = 21,         // E21 spanned (multi-disk) archive
  kWriteError = 22,        // E22 an extracted file or directory cannot be written
  kUsage = 23,             // E23 command line not understood
  kLocalFlags = 24,        // E24 local header flags that change the reading differ
  kStrayRecord = 25,       // E25 a record signature where a reader could take a record from
  kTooManyProblems = 26,   // E26 further problems left out of the output
};

enum class Severity : char { kWarning = 'W', kError = 'E' };

struct Problem {
  Severity severity = Severity::kError;
  Code code = Code::kNotZip;
  int64_t entry = -1;   // entry index, or -1 for the archive as a whole
  std::string subject;  // the entry's listed name, or the archive's name
  std::string text;     // what is wrong
};

Problem warning(Code code, int64_t entry, std::string subject, std::string text);
Problem error(Code code, int64_t entry, std::string subject, std::string text);

// "PKUNZIP: (E13)".
std::string marker(const Problem& problem);

// The whole problem line without its line end: marker, subject, text.
// Control characters in the subject become "_" and long subjects are cut,
// so that every line stays under kMaxLineBytes.
std::string problemLine(const Problem& problem);
constexpr size_t kMaxLineBytes = 240;

// Buffered standard output with DOS line ends.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void line(std::string_view text);  // text + CR LF
  void flush();

 private:
  std::FILE* out_;
  std::string buffer_;
};

// Writes the problem lines, at most `maxLines` of them; when more are
// left, one further E26 line says how many were left out. The test output
// must stay below 32 KB, which the system cannot hold.
void writeProblems(Output& out, const std::vector<Problem>& problems, size_t maxLines);
constexpr size_t kMaxProblemLines = 100;

// Formats `value` as lower-case hexadecimal, `width` digits.
std::string hex(uint64_t value, int width);

}  // namespace pkunzip
