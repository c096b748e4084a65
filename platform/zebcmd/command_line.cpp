#include "platform/zebcmd/command_line.h"

#include <algorithm>

namespace zebcmd {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

// Characters that end an unquoted word or switch besides the separators.
bool endsWord(char c) { return isSeparator(c) || c == '/' || c == '<' || c == '>' || c == '|'; }

class Parser {
 public:
  explicit Parser(std::string_view line) : line_(line) {}

  CommandLine run() {
    CommandLine result;
    while (skipSeparators()) {
      const char c = line_[pos_];
      if (c == '|') throw SyntaxError("Pipes are not supported");
      if (c == '<' || c == '>') {
        readRedirection(result);
      } else if (c == '/') {
        ++pos_;
        result.tokens.push_back({TokenKind::kSwitch, readWord(/*isSwitch=*/true)});
      } else {
        result.tokens.push_back({TokenKind::kArgument, readWord(/*isSwitch=*/false)});
      }
    }
    return result;
  }

 private:
  // Skips separators; false at the end of the line.
  bool skipSeparators() {
    while (pos_ < line_.size() && isSeparator(line_[pos_])) ++pos_;
    return pos_ < line_.size();
  }

  void readRedirection(CommandLine& result) {
    Redirection redirection;
    const bool output = line_[pos_] == '>';
    ++pos_;
    if (output && pos_ < line_.size() && line_[pos_] == '>') {
      redirection.append = true;
      ++pos_;
    }
    if (!skipSeparators() || line_[pos_] == '<' || line_[pos_] == '>' || line_[pos_] == '|' ||
        line_[pos_] == '/') {
      throw SyntaxError("Syntax error");
    }
    redirection.target = readWord(/*isSwitch=*/false);
    (output ? result.output : result.input) = std::move(redirection);
  }

  // Reads unquoted and quoted text up to the end of the word. A switch
  // also ends at a double quote, so that /"x" is a switch and a word.
  Word readWord(bool isSwitch) {
    Word word;
    while (pos_ < line_.size()) {
      const char c = line_[pos_];
      if (c == '"') {
        if (isSwitch) break;
        ++pos_;
        readQuoted(word);
      } else if (endsWord(c)) {
        break;
      } else {
        word.text.push_back(c);
        word.literal.push_back(false);
        ++pos_;
      }
    }
    return word;
  }

  // Reads quoted text after its opening quote, up to and including the
  // closing quote; a doubled quote inside is one literal quote.
  void readQuoted(Word& word) {
    while (pos_ < line_.size()) {
      const char c = line_[pos_++];
      if (c == '"') {
        if (pos_ < line_.size() && line_[pos_] == '"') {
          ++pos_;
        } else {
          return;
        }
      }
      word.text.push_back(c);
      word.literal.push_back(true);
    }
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

bool needsQuotes(unsigned char c) {
  static constexpr std::string_view kSpecial = " \t,;=<>\"*?&|/+";
  return c < 0x20 || c == 0x7f || kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool Word::hasWildcards() const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '*' || text[i] == '?') && !literal[i]) return true;
  }
  return false;
}

std::string CommandLine::commandWord() const {
  if (tokens.empty() || tokens.front().kind != TokenKind::kArgument) return {};
  return tokens.front().word.text;
}

std::vector<Token> CommandLine::operands() const {
  if (tokens.empty()) return {};
  return {tokens.begin() + 1, tokens.end()};
}

CommandLine parseCommandLine(std::string_view line) { return Parser(line).run(); }

std::optional<std::string> invocationLine(int argc, const char* const* argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
    return std::nullopt;
  }
  // "/Cdir" carries the first part of the line itself.
  const bool glued = first.size() > 2;
  std::string line(first.substr(2));
  for (int i = 2; i < argc; ++i) {
    if (glued || i > 2) line.push_back(' ');
    line += argv[i];
  }
  return line;
}

std::string quoteArgument(std::string_view value) {
  const bool quote = value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
                       return needsQuotes(static_cast<unsigned char>(c));
                     });
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

}  // namespace zebcmd
