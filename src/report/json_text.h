// Text for the events file. JSON holds Unicode, but the system's names
// are the host's bytes: a UTF-8 host name is kept as it is, and a name
// that is not valid UTF-8 (a Latin-1 or code page 437 upload) is written
// so that its bytes can be had back exactly.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zebscan {

// Sets line[key] to `bytes` when they are valid UTF-8. Otherwise line[key]
// holds them with every byte outside a valid sequence as U+FFFD, for
// reading, and line[key + "_hex"] the exact bytes in lower-case
// hexadecimal, for getting the name back.
void putText(nlohmann::json& line, const std::string& key, std::string_view bytes);

}  // namespace zebscan
