// UTF-8 as the host's names may hold it: a Unicode Path field of an
// archive, an upload's name written into the events file.
#pragma once

#include <cstddef>
#include <string_view>

namespace dos {

// The length of the valid UTF-8 sequence at the start of `bytes` (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when there is
// none there (`bytes` empty included).
std::size_t utf8SequenceLength(std::string_view bytes);

// Whether all of `bytes` is valid UTF-8.
bool validUtf8(std::string_view bytes);

}  // namespace dos
