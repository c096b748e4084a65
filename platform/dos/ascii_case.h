// ASCII letter case, the only case DOS names know: "a" to "z" fold to "A"
// to "Z", every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace dos {

inline char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

// Whether `a` and `b` are equal without regard to ASCII letter case.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace dos
