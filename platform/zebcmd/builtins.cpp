#include "builtins.h"

#include "path_pattern.h"

namespace zebcmd {

namespace {

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

}  // namespace

Builtin findBuiltin(std::string_view commandWord) {
  struct Entry {
    std::string_view name;
    Builtin run;
  };
  static constexpr Entry kBuiltins[] = {
      {"dir", runDir}, {"del", runDel}, {"erase", runDel}, {"copy", runCopy}, {"sort", runSort},
  };
  for (const Entry& entry : kBuiltins) {
    if (sameWord(commandWord, entry.name)) return entry.run;
  }
  return nullptr;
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

void rejectSwitch(const Token& token) { throw UsageError("Invalid switch - /" + token.word.text); }

void requireArgumentCount(const std::vector<Word>& arguments, std::size_t least, std::size_t most) {
  if (arguments.size() < least) throw UsageError("Required parameter missing");
  if (arguments.size() > most) throw UsageError("Too many parameters - " + arguments[most].text);
}

}  // namespace zebcmd
