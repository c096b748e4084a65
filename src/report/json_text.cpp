#include "src/report/json_text.h"

#include "platform/dos/hex_text.h"
#include "platform/dos/utf8.h"

namespace zebscan {

void putText(nlohmann::json& line, const std::string& key, std::string_view bytes) {
  if (dos::validUtf8(bytes)) {
    line[key] = std::string(bytes);
    return;
  }
  const std::string hex =
      dos::hexText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string readable;
  while (!bytes.empty()) {
    const std::size_t length = dos::utf8SequenceLength(bytes);
    if (length == 0) {
      readable += "\xEF\xBF\xBD";  // U+FFFD
      bytes.remove_prefix(1);
    } else {
      readable.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  line[key] = readable;
  line[key + "_hex"] = hex;
}

}  // namespace zebscan
