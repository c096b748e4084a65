// The interpreter's line syntax: one command line split into the command
// word, its arguments and switches, and the "<" / ">" redirections.
//
// Syntax, in the order the parser applies it:
// - Separators between items: blank, tab, comma, semicolon and "=". Runs
//   of separators count as one (so "A ,B" gives the two arguments A and B).
// - A double quote opens literal text and the next double quote closes it.
//   Inside literal text two double quotes in a row stand for one literal
//   double quote. Literal text keeps every character, separators, "/",
//   "<", ">", "|", "*" and "?" included, and joins the unquoted text next
//   to it into one argument: "C:\MY FILES"\*.zip is one argument. Literal
//   text that is never closed runs to the end of the line.
// - Outside literal text a "/" starts a switch, which runs to the next
//   separator, "/", double quote, "<", ">" or "|". So "dir/b/s" is the
//   word "dir" with the switches "b" and "s"; the command word ends at a
//   "/" like every other word.
// - "< FILE" redirects standard input, "> FILE" standard output (emptying
//   the file), ">> FILE" standard output appended. Separators may stand
//   between the sign and FILE; FILE may be quoted. A later redirection of
//   the same stream replaces an earlier one.
// - An unquoted "|" is refused (pipes are not part of this interpreter).
//
// The parser does no file access: it is safe to run on any input.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zebcmd {

// An argument with its quotes removed. `literal[i]` says whether byte i of
// `text` came from quoted text, where "*" and "?" are plain characters.
struct Word {
  std::string text;
  std::vector<bool> literal;

  // Whether the word holds a "*" or "?" outside quoted text.
  bool hasWildcards() const;
};

enum class TokenKind {
  kArgument,
  kSwitch,  // `word.text` is the switch without its "/"
};

struct Token {
  TokenKind kind = TokenKind::kArgument;
  Word word;
};

struct Redirection {
  Word target;
  bool append = false;  // ">>" (output only)
};

struct CommandLine {
  // Every argument and switch in line order; the first one, when it is an
  // argument, is the command word.
  std::vector<Token> tokens;
  std::optional<Redirection> input;
  std::optional<Redirection> output;

  // Whether there is a command word at all (a line of separators and
  // redirections only has none).
  bool empty() const { return tokens.empty(); }
  // The command word's text ("" when the line starts with a switch).
  std::string commandWord() const;
  // The tokens after the command word.
  std::vector<Token> operands() const;
};

// A line the parser refuses; `what()` is the message for the user.
class SyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits one command line. Raises SyntaxError for a redirection without a
// file name ("Syntax error") and for an unquoted "|" ("Pipes are not
// supported").
CommandLine parseCommandLine(std::string_view line);

// The line of an invocation "zebcmd /C LINE": the arguments after "/C"
// joined by single blanks. "/C" may be in either case and may have the
// first part of the line glued to it ("/Cdir"). Nothing when the first
// argument is not "/C".
std::optional<std::string> invocationLine(int argc, const char* const* argv);

// Writes `value` so that the parser reads it back as one argument with the
// same text, every character literal: wrapped in double quotes with inner
// double quotes doubled when it holds a blank, tab, comma, semicolon, "=",
// "<", ">", double quote, "*", "?", "&", "|", "/", "+" or a control
// character (or is empty); unchanged otherwise.
std::string quoteArgument(std::string_view value);

}  // namespace zebcmd
