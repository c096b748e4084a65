#include "platform/zebcmd/builtins.h"

#include "platform/dos/ascii_case.h"
#include "platform/zebcmd/path_pattern.h"

namespace zebcmd {

Builtin findBuiltin(std::string_view commandWord) {
  struct Entry {
    std::string_view name;
    Builtin run;
  };
  static constexpr Entry kBuiltins[] = {
      {"dir", runDir}, {"del", runDel}, {"erase", runDel}, {"copy", runCopy}, {"sort", runSort},
  };
  for (const Entry& entry : kBuiltins) {
    if (dos::equalIgnoringCase(commandWord, entry.name)) return entry.run;
  }
  return nullptr;
}

bool readsAndWritesOnly(std::string_view commandWord) {
  const Builtin builtin = findBuiltin(commandWord);
  return builtin != nullptr && builtin != runCopy;
}

std::vector<Word> argumentsOf(const Operands& operands) {
  std::vector<Word> arguments;
  for (const Token& token : operands) {
    if (token.kind == TokenKind::kArgument) arguments.push_back(token.word);
  }
  return arguments;
}

std::string switchName(const Token& token) {
  std::string name = token.word.text;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return name;
}

void rejectSwitch(const Token& token) {
  throw ZebcmdUsageError("Invalid switch - /" + token.word.text);
}

void requireArgumentCount(const std::vector<Word>& arguments, std::size_t least, std::size_t most) {
  if (arguments.size() < least) throw ZebcmdUsageError("Required parameter missing");
  if (arguments.size() > most)
    throw ZebcmdUsageError("Too many parameters - " + arguments[most].text);
}

}  // namespace zebcmd
