// libbz2's own speed on an archive's BZip2 entries: the least time any
// expander over libbz2 can take. Each entry's compressed bytes are read
// whole, then one loop of BZ2_bzDecompress expands them into a buffer of
// the expanders' output size and throws the bytes away; with --crc the
// loop also runs zlib's crc32_z over them, as the test does. No ZIP
// checks, no sink, no second buffer.
//
// Usage: bzip2_floor [--crc] ARCHIVE
// Prints the bytes expanded and the time spent in the loop alone.
#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pkunzip/methods/stream_buffers.h"
#include "platform/pkunzip/structure_check.h"
#include "platform/pkunzip/zip_layout.h"

namespace {

struct Stream {
  std::vector<char> data;
  uint32_t crc = 0;
};

// Expands one stream; false when libbz2 refuses it or the CRC-32 differs.
bool expand(Stream& stream, bool withCrc, std::vector<char>& out, uint64_t& total) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = stream.data.data();
  bz.avail_in = static_cast<unsigned>(stream.data.size());
  uLong crc = crc32_z(0, nullptr, 0);
  int rc = BZ_OK;
  while (rc == BZ_OK) {
    bz.next_out = out.data();
    bz.avail_out = static_cast<unsigned>(out.size());
    rc = BZ2_bzDecompress(&bz);
    const size_t made = out.size() - bz.avail_out;
    if (withCrc) crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data()), made);
    total += made;
    if (rc == BZ_OK && made == 0 && bz.avail_in == 0) rc = BZ_UNEXPECTED_EOF;
  }
  BZ2_bzDecompressEnd(&bz);
  return rc == BZ_STREAM_END && (!withCrc || crc == stream.crc);
}

}  // namespace

int main(int argc, char** argv) {
  const bool withCrc = argc == 3 && std::strcmp(argv[1], "--crc") == 0;
  if (argc != 2 && !withCrc) {
    std::fprintf(stderr, "usage: bzip2_floor [--crc] ARCHIVE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path);
    return 2;
  }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const pkunzip::ArchiveFile file(fd, static_cast<uint64_t>(size));
  std::vector<pkunzip::Problem> problems;
  const std::optional<pkunzip::Layout> layout = pkunzip::readLayout(file, path, problems);
  if (!layout) {
    std::fprintf(stderr, "%s: not a readable ZIP archive\n", path);
    return 2;
  }
  const pkunzip::StructureReport structure = pkunzip::checkStructure(file, *layout, path, problems);
  std::vector<Stream> streams;
  for (size_t i = 0; i < layout->entries.size(); ++i) {
    const pkunzip::CentralEntry& entry = layout->entries[i];
    if (entry.method != 12 || entry.size == 0) continue;
    Stream stream;
    stream.data.resize(entry.compressedSize);
    stream.crc = entry.crc;
    if (!file.readAt(structure.spans[i].dataStart, stream.data.data(), stream.data.size())) {
      std::fprintf(stderr, "%s: cannot read entry %zu\n", path, i);
      return 2;
    }
    streams.push_back(std::move(stream));
  }
  ::close(fd);

  std::vector<char> out(pkunzip::kStreamOutputBytes);
  uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (Stream& stream : streams) {
    if (!expand(stream, withCrc, out, total)) {
      std::fprintf(stderr, "%s: a stream did not expand\n", path);
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu streams, %llu bytes in %.3f s: %.1f MB/s%s\n", streams.size(),
              static_cast<unsigned long long>(total), seconds,
              static_cast<double>(total) / seconds / 1e6, withCrc ? " (with crc32_z)" : "");
  return 0;
}
