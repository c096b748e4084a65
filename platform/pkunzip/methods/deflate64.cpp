#include "platform/pkunzip/methods/deflate64.h"

#include <cstring>
#include <memory>

#include "platform/pkunzip/methods/bit_reader.h"
#include "platform/pkunzip/methods/huffman_table.h"

namespace pkunzip {

namespace {

constexpr size_t kWindow = 65536;
constexpr size_t kMaxMatch = 65538;
// Output collects this much beyond the history before it goes to the sink.
constexpr size_t kFlushAt = 256 * 1024;
// Room for a whole match past kFlushAt, and for the 8-byte copies' overrun.
constexpr size_t kBufferBytes = kWindow + kFlushAt + kMaxMatch + 16;

constexpr unsigned kLiteralBits = 10;
constexpr unsigned kDistanceBits = 8;
constexpr unsigned kEndOfBlock = 256;

// Length codes 257 to 285; in Deflate64, 285 is 3 plus 16 extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0 to 31; 30 and 31 are Deflate64's.
constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                        17,   25,   33,   49,    65,    97,    129,   193,
                                        257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                        4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Step { kMore, kEnd, kError, kStopped };

class Inflater {
 public:
  Inflater(const CompressedSource& source, const ExpandedSink& sink, unsigned char* buffer)
      : in_(source), sink_(sink), out_(buffer) {}

  ExpandResult run() {
    for (bool last = false; !last;) {
      uint32_t header = 0;
      if (!in_.read(3, header)) return error("compressed data ends before the end of its stream");
      last = (header & 1) != 0;
      Step step = Step::kError;
      switch (header >> 1) {
        case 0:
          step = storedBlock();
          break;
        case 1:
          step = fixedTables() ? codedBlock() : Step::kError;
          break;
        case 2:
          step = dynamicTables() ? codedBlock() : Step::kError;
          break;
        default:
          why_ = "compressed data damaged: invalid block type";
          break;
      }
      if (step == Step::kStopped) return {ExpandStatus::kStopped, {}, false};
      if (step == Step::kError) return error(why_);
    }
    if (!flush()) return {ExpandStatus::kStopped, {}, false};
    ExpandResult result;
    result.inputLeft = in_.inputLeft();
    return result;
  }

 private:
  ExpandResult error(std::string why) {
    // What was expanded before the damage still goes to the sink.
    flush();
    ExpandResult result;
    result.status = ExpandStatus::kDataError;
    result.why = std::move(why);
    return result;
  }

  Step fail(const char* why) {
    why_ = why;
    return Step::kError;
  }

  // Hands the new output to the sink and keeps the last 64 KB as history.
  bool flush() {
    if (position_ > flushed_ && !sink_(out_ + flushed_, position_ - flushed_)) return false;
    if (position_ > kWindow) {
      std::memmove(out_, out_ + position_ - kWindow, kWindow);
      position_ = kWindow;
    }
    flushed_ = position_;
    return true;
  }

  Step storedBlock() {
    in_.alignToByte();
    uint32_t length = 0, complement = 0;
    if (!in_.read(16, length) || !in_.read(16, complement)) {
      return fail("compressed data ends before the end of its stream");
    }
    if ((length ^ 0xffff) != complement)
      return fail("compressed data damaged: stored block length");
    if (position_ + length > kWindow + kFlushAt && !flush()) return Step::kStopped;
    if (!in_.readBytes(out_ + position_, length)) {
      return fail("compressed data ends before the end of its stream");
    }
    position_ += length;
    produced_ += length;
    return Step::kMore;
  }

  bool fixedTables() {
    uint8_t lengths[288 + 32];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::memset(lengths + 288, 5, 32);
    return buildTables(lengths, 288, 32);
  }

  bool buildTables(const uint8_t* lengths, unsigned literals, unsigned distances) {
    if (lengths[kEndOfBlock] == 0) {
      why_ = "compressed data damaged: no end-of-block code";
      return false;
    }
    if (!literals_.build(lengths, literals) || !distances_.build(lengths + literals, distances)) {
      why_ = "compressed data damaged: invalid code lengths";
      return false;
    }
    return true;
  }

  bool dynamicTables() {
    uint32_t counts = 0;
    if (!in_.read(14, counts)) {
      why_ = "compressed data ends before the end of its stream";
      return false;
    }
    const unsigned literals = (counts & 0x1f) + 257;
    const unsigned distances = ((counts >> 5) & 0x1f) + 1;
    const unsigned codeLengthCodes = (counts >> 10) + 4;
    if (literals > 288) {
      why_ = "compressed data damaged: too many length codes";
      return false;
    }
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCodes; ++i) {
      uint32_t length = 0;
      if (!in_.read(3, length)) {
        why_ = "compressed data ends before the end of its stream";
        return false;
      }
      codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    HuffmanTable lengthCode(7);
    if (!lengthCode.build(codeLengths, 19)) {
      why_ = "compressed data damaged: invalid code length code";
      return false;
    }
    uint8_t lengths[288 + 32] = {};
    const unsigned total = literals + distances;
    for (unsigned i = 0; i < total;) {
      in_.ensure(HuffmanTable::kMaxCodeBits);
      const uint32_t e = lengthCode.decode(in_.peek(HuffmanTable::kMaxCodeBits));
      const unsigned bits = (e >> 16) & 0xff;
      if (bits == 0 || bits > in_.available()) {
        why_ = bits == 0 ? "compressed data damaged: invalid code length"
                         : "compressed data ends before the end of its stream";
        return false;
      }
      in_.consume(bits);
      const unsigned symbol = e & 0xffff;
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint32_t extra = 0;
      unsigned repeat = 0;
      uint8_t value = 0;
      const bool read = symbol == 16   ? in_.read(2, extra)
                        : symbol == 17 ? in_.read(3, extra)
                                       : in_.read(7, extra);
      if (!read) {
        why_ = "compressed data ends before the end of its stream";
        return false;
      }
      if (symbol == 16) {
        if (i == 0) {
          why_ = "compressed data damaged: repeat with no length before it";
          return false;
        }
        value = lengths[i - 1];
        repeat = 3 + extra;
      } else {
        repeat = symbol == 17 ? 3 + extra : 11 + extra;
      }
      if (i + repeat > total) {
        why_ = "compressed data damaged: code lengths run past their count";
        return false;
      }
      std::memset(lengths + i, value, repeat);
      i += repeat;
    }
    // The distance lengths follow the literal ones directly.
    return buildTables(lengths, literals, distances);
  }

  Step codedBlock() {
    for (;;) {
      if (position_ >= kWindow + kFlushAt && !flush()) return Step::kStopped;
      in_.ensure(HuffmanTable::kMaxCodeBits);
      uint32_t e = literals_.decode(in_.peek(HuffmanTable::kMaxCodeBits));
      unsigned bits = (e >> 16) & 0xff;
      if (bits == 0) return fail("compressed data damaged: invalid literal or length code");
      if (bits > in_.available()) return fail("compressed data ends before the end of its stream");
      in_.consume(bits);
      const unsigned symbol = e & 0xffff;
      if (symbol < 256) {
        out_[position_++] = static_cast<unsigned char>(symbol);
        ++produced_;
        continue;
      }
      if (symbol == kEndOfBlock) return Step::kMore;
      if (symbol > 285) return fail("compressed data damaged: invalid length code");
      const unsigned lengthIndex = symbol - 257;
      uint32_t extra = 0;
      if (!in_.read(kLengthExtra[lengthIndex], extra)) {
        return fail("compressed data ends before the end of its stream");
      }
      const size_t length = kLengthBase[lengthIndex] + extra;
      in_.ensure(HuffmanTable::kMaxCodeBits + 14);
      e = distances_.decode(in_.peek(HuffmanTable::kMaxCodeBits));
      bits = (e >> 16) & 0xff;
      if (bits == 0) return fail("compressed data damaged: invalid distance code");
      if (bits > in_.available()) return fail("compressed data ends before the end of its stream");
      in_.consume(bits);
      const unsigned distanceIndex = e & 0xffff;
      if (!in_.read(kDistanceExtra[distanceIndex], extra)) {
        return fail("compressed data ends before the end of its stream");
      }
      const size_t distance = kDistanceBase[distanceIndex] + extra;
      if (distance > produced_ || distance > kWindow) {
        return fail("compressed data damaged: distance too far back");
      }
      copyMatch(distance, length);
    }
  }

  void copyMatch(size_t distance, size_t length) {
    unsigned char* to = out_ + position_;
    const unsigned char* from = to - distance;
    if (distance >= 8) {
      // Eight bytes at a time; each piece's source was written before.
      for (size_t done = 0; done < length; done += 8) std::memcpy(to + done, from + done, 8);
    } else {
      for (size_t i = 0; i < length; ++i) to[i] = from[i];
    }
    position_ += length;
    produced_ += length;
  }

  BitReader in_;
  const ExpandedSink& sink_;
  unsigned char* out_;
  size_t position_ = 0;  // next byte to write in out_
  size_t flushed_ = 0;   // out_ up to here went to the sink
  uint64_t produced_ = 0;
  HuffmanTable literals_{kLiteralBits};
  HuffmanTable distances_{kDistanceBits};
  std::string why_;
};

}  // namespace

ExpandResult expandDeflate64(const ExpandRequest&, const CompressedSource& source,
                             const ExpandedSink& sink) {
  thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferBytes]);
  Inflater inflater(source, sink, buffer.get());
  return inflater.run();
}

}  // namespace pkunzip
