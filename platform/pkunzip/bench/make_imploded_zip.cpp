// Writes a ZIP archive of the given files, each imploded (8K window,
// three trees) by the tests' own encoder: no tool on the system writes
// method 6, and the benchmark needs a few megabytes of it.
//
// Usage: make_imploded_zip OUT.zip FILE...
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pkunzip/methods/tests/legacy_encoders.h"

namespace {

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_imploded_zip OUT.zip FILE...\n");
    return 2;
  }
  const pkunzip::testing::ImplodeOptions options{true, true, true};
  std::string body, central;
  int entries = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const pkunzip::testing::Bytes data{std::istreambuf_iterator<char>(in), {}};
    const pkunzip::testing::Bytes packed = pkunzip::testing::encodeImplode(data, options);
    const std::string name = argv[i];
    const auto crc = static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
    std::string fields;
    put16(fields, pkunzip::testing::implodeFlags(options));
    put16(fields, 6);
    put32(fields, 0x5a216000);  // a fixed DOS time and date
    put32(fields, crc);
    put32(fields, static_cast<uint32_t>(packed.size()));
    put32(fields, static_cast<uint32_t>(data.size()));
    put16(fields, static_cast<unsigned>(name.size()));
    std::string local = "PK\3\4";
    put16(local, 10);
    local += fields;
    put16(local, 0);
    std::string entry = "PK\1\2";
    put16(entry, 10);
    put16(entry, 10);
    entry += fields;
    for (int k = 0; k < 4; ++k) put16(entry, 0);  // extra, comment, disk, internal
    put32(entry, 0);
    put32(entry, static_cast<uint32_t>(body.size()));
    central += entry + name;
    body += local + name + std::string(packed.begin(), packed.end());
    ++entries;
  }
  std::string end = "PK\5\6";
  put32(end, 0);
  put16(end, static_cast<unsigned>(entries));
  put16(end, static_cast<unsigned>(entries));
  put32(end, static_cast<uint32_t>(central.size()));
  put32(end, static_cast<uint32_t>(body.size()));
  put16(end, 0);
  std::ofstream out(argv[1], std::ios::binary);
  out << body << central << end;
  return out ? 0 : 1;
}
