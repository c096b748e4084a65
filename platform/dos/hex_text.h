// Bytes as lower-case hexadecimal text, two digits a byte: digests, run
// ids and names that must travel as text.
#pragma once

#include <cstddef>
#include <string>

namespace dos {

inline std::string hexText(const unsigned char* bytes, std::size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 15]);
  }
  return text;
}

}  // namespace dos
