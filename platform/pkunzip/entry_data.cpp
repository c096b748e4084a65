#include "entry_data.h"

#include <zlib.h>

#include <memory>

namespace pkunzip {

namespace {

constexpr size_t kInputChunk = 256 * 1024;
constexpr size_t kOutputChunk = 256 * 1024;

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using FileHandle = std::unique_ptr<zip_file_t, FileCloser>;

// Reused per thread: a test of many small entries must not allocate for
// every one.
unsigned char* buffer(int which) {
  thread_local std::unique_ptr<unsigned char[]> in(new unsigned char[kInputChunk]);
  thread_local std::unique_ptr<unsigned char[]> out(new unsigned char[kOutputChunk]);
  return which == 0 ? in.get() : out.get();
}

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

void fault(DataResult& result, Code code, std::string text) {
  result.faults.push_back({code, std::move(text)});
}

// Stored and deflated data, read raw.
void expandRaw(zip_file_t* file, const ExpectedData& expected, Checker& checker,
               DataResult& result) {
  const bool deflated = expected.method == ZIP_CM_DEFLATE;
  z_stream z{};
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    fault(result, Code::kReadError, "cannot start the inflater");
    return;
  }
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(deflated ? &z : nullptr, inflateEnd);
  unsigned char* in = buffer(0);
  unsigned char* out = buffer(1);
  uint64_t remaining = expected.compressedSize;
  for (;;) {
    if (z.avail_in == 0 && remaining > 0) {
      const uint64_t want = remaining < kInputChunk ? remaining : kInputChunk;
      const zip_int64_t got = zip_fread(file, in, want);
      if (got <= 0) {
        fault(result, Code::kReadError,
              std::string("cannot read the entry data: ") + zip_file_strerror(file));
        return;
      }
      remaining -= static_cast<uint64_t>(got);
      z.next_in = in;
      z.avail_in = static_cast<uInt>(got);
    }
    if (!deflated) {
      if (z.avail_in == 0) break;
      const bool more = checker.take(z.next_in, z.avail_in);
      z.avail_in = 0;
      if (!more) return;
      continue;
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(kOutputChunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t made = kOutputChunk - z.avail_out;
    if (made > 0 && !checker.take(out, made)) return;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && remaining == 0) {
      fault(result, Code::kCompressedData, "compressed data ends before the end of its stream");
      return;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      fault(
          result, Code::kCompressedData,
          std::string("compressed data damaged: ") + (z.msg != nullptr ? z.msg : "inflate error"));
      return;
    }
  }
  const uint64_t leftover = z.avail_in + remaining;
  if (deflated && leftover > 0) {
    fault(result, Code::kCompressedLength,
          std::to_string(leftover) + " bytes after the end of the compressed data");
  }
  checker.finish();
}

// Other methods: the library expands them and checks their CRC and size.
void expandByLibrary(zip_file_t* file, Checker& checker, DataResult& result) {
  unsigned char* out = buffer(1);
  for (;;) {
    const zip_int64_t got = zip_fread(file, out, kOutputChunk);
    if (got == 0) break;
    if (got < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(file));
      const std::string why = zip_file_strerror(file);
      if (code == ZIP_ER_CRC) {
        fault(result, Code::kCrc, why);
      } else if (code == ZIP_ER_INCONS) {
        fault(result, Code::kSize, why);
      } else {
        fault(result, Code::kCompressedData, why);
      }
      return;
    }
    if (!checker.take(out, static_cast<size_t>(got))) return;
  }
  checker.finish();
}

}  // namespace

DataResult expandEntry(zip_t* archive, const ExpectedData& expected, const DataSink& sink) {
  DataResult result;
  Checker checker(expected, sink, result);
  const bool raw = expected.method == ZIP_CM_STORE || expected.method == ZIP_CM_DEFLATE;
  FileHandle file(zip_fopen_index(archive, expected.index, raw ? ZIP_FL_COMPRESSED : 0));
  if (!file) {
    const int code = zip_error_code_zip(zip_get_error(archive));
    fault(result, code == ZIP_ER_COMPNOTSUPP ? Code::kMethod : Code::kReadError,
          std::string("cannot open the entry: ") + zip_strerror(archive));
    return result;
  }
  if (raw) {
    expandRaw(file.get(), expected, checker, result);
  } else {
    expandByLibrary(file.get(), checker, result);
  }
  return result;
}

}  // namespace pkunzip
