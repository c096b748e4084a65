// libFuzzer target for the line parser: any line either parses or raises
// SyntaxError, and every argument survives a round trip through
// quoteArgument.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/zebcmd/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  try {
    const zebcmd::CommandLine parsed = zebcmd::parseCommandLine(line);
    for (const zebcmd::Token& token : parsed.tokens) {
      if (token.word.text.size() != token.word.literal.size()) std::abort();
      if (token.kind != zebcmd::TokenKind::kArgument) continue;
      const zebcmd::CommandLine again =
          zebcmd::parseCommandLine(zebcmd::quoteArgument(token.word.text));
      if (again.tokens.size() != 1 || again.tokens[0].word.text != token.word.text) std::abort();
    }
  } catch (const zebcmd::SyntaxError&) {
  }
  // Any byte string as one value: quoted, it reads back unchanged.
  const zebcmd::CommandLine value = zebcmd::parseCommandLine(zebcmd::quoteArgument(line));
  if (value.tokens.size() != 1 || value.tokens[0].word.text != line) std::abort();
  return 0;
}
