#include "platform/pkunzip/entry_data.h"

#include <zlib.h>

#include "platform/pkunzip/methods/registry.h"

namespace pkunzip {

namespace {

class Checker {
 public:
  Checker(const ExpectedData& expected, const DataSink& sink, DataResult& result)
      : expected_(expected), sink_(sink), result_(result) {}

  // Takes a piece of output; false when the entry must stop here.
  bool take(const unsigned char* data, size_t length) {
    if (length > expected_.size - result_.produced) {
      result_.faults.push_back({Code::kSize, "expands past its declared size of " +
                                                 std::to_string(expected_.size) + " bytes"});
      return false;
    }
    crc_ = crc32_z(crc_, data, length);
    result_.produced += length;
    if (sink_ && !sink_(data, length)) {
      result_.sinkStopped = true;
      return false;
    }
    return true;
  }

  void finish() {
    if (result_.produced != expected_.size) {
      result_.faults.push_back({Code::kSize, "expands to " + std::to_string(result_.produced) +
                                                 " bytes, not the declared " +
                                                 std::to_string(expected_.size)});
    } else if (crc_ != expected_.crc) {
      result_.faults.push_back({Code::kCrc, "CRC-32 is " + hex(crc_, 8) + ", not the declared " +
                                                hex(expected_.crc, 8)});
    }
  }

 private:
  const ExpectedData& expected_;
  const DataSink& sink_;
  DataResult& result_;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

// The entry's compressed bytes, read in pieces at their place in the file.
class EntrySource {
 public:
  EntrySource(const ArchiveFile& file, const ExpectedData& expected)
      : file_(file), offset_(expected.dataStart), left_(expected.compressedSize) {}

  size_t operator()(unsigned char* buffer, size_t capacity) {
    const size_t piece = left_ < capacity ? static_cast<size_t>(left_) : capacity;
    if (piece == 0 || failed_) return 0;
    if (!file_.readAt(offset_, buffer, piece)) {
      failed_ = true;
      return 0;
    }
    offset_ += piece;
    left_ -= piece;
    return piece;
  }
  bool failed() const { return failed_; }

 private:
  const ArchiveFile& file_;
  uint64_t offset_;
  uint64_t left_;
  bool failed_ = false;
};

}  // namespace

DataResult expandEntry(const ArchiveFile& file, const ExpectedData& expected,
                       const DataSink& sink) {
  DataResult result;
  const MethodInfo* method = findMethod(expected.method);
  if (method == nullptr || !method->expand) {
    result.faults.push_back(
        {Code::kMethod,
         "compression method " + std::to_string(expected.method) + " not supported"});
    return result;
  }
  Checker checker(expected, sink, result);
  EntrySource entrySource(file, expected);
  const CompressedSource source = [&](unsigned char* buffer, size_t capacity) {
    return entrySource(buffer, capacity);
  };
  const ExpandedSink checked = [&](const unsigned char* data, size_t length) {
    return checker.take(data, length);
  };
  const ExpandRequest request{expected.method, expected.flags, expected.size,
                              expected.compressedSize};
  const ExpandResult expanded = method->expand(request, source, checked);
  if (entrySource.failed()) {
    result.faults.push_back({Code::kReadError, "cannot read the entry data"});
    return result;
  }
  switch (expanded.status) {
    case ExpandStatus::kStopped:
      return result;  // the checker or the sink said why
    case ExpandStatus::kDataError:
      result.faults.push_back({Code::kCompressedData, expanded.why});
      return result;
    case ExpandStatus::kUnsupported:
      result.faults.push_back({Code::kMethod, expanded.why});
      return result;
    case ExpandStatus::kDone:
      break;
  }
  if (expanded.inputLeft) {
    result.faults.push_back(
        {Code::kCompressedLength,
         expanded.why.empty() ? "data after the end of the compressed stream" : expanded.why});
  }
  checker.finish();
  return result;
}

}  // namespace pkunzip
