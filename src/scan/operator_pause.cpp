#include "src/scan/operator_pause.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/dos/ascii_case.h"
#include "src/run/screen.h"

namespace zebscan {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `text` is "&H" and hexadecimal digits, or "&O" or "&" and octal
// digits.
bool isRadixNumber(std::string_view text) {
  if (text.empty() || text[0] != '&') return false;
  text.remove_prefix(1);
  bool (*digit)(char) = isOctalDigit;
  if (!text.empty() && dos::asciiUpper(text[0]) == 'H') {
    digit = isHexDigit;
    text.remove_prefix(1);
  } else if (!text.empty() && dos::asciiUpper(text[0]) == 'O') {
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (!digit(c)) return false;
  }
  return true;
}

// Whether `text` is one decimal number: an optional sign, digits with an
// optional decimal point (at least one digit), and an optional exponent
// (E or D in either case, an optional sign, digits). On success `value`
// is its value.
bool isDecimalNumber(std::string_view text, double& value) {
  std::string plain;  // the number in the form strtod reads
  std::size_t at = 0;
  const auto sign = [&] {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) plain += text[at++];
  };
  const auto digits = [&] {
    std::size_t count = 0;
    for (; at < text.size() && isDigit(text[at]); ++at, ++count) plain += text[at];
    return count;
  };
  sign();
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    plain += text[at++];
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (dos::asciiUpper(text[at]) == 'E' || dos::asciiUpper(text[at]) == 'D')) {
    plain += 'E';
    ++at;
    sign();
    if (digits() == 0) return false;
  }
  if (at != text.size()) return false;
  value = std::strtod(plain.c_str(), nullptr);
  return true;
}

}  // namespace

PauseEntry judgePauseEntry(std::string_view entry) {
  while (!entry.empty() && isBlank(entry.front())) entry.remove_prefix(1);
  while (!entry.empty() && isBlank(entry.back())) entry.remove_suffix(1);
  if (entry.empty() || isRadixNumber(entry)) return PauseEntry::kAccepted;
  double value = 0;
  if (!isDecimalNumber(entry, value)) return PauseEntry::kRejected;
  return std::fabs(value) > FLT_MAX ? PauseEntry::kOverflow : PauseEntry::kAccepted;
}

void waitForOperator() {
  for (;;) {
    printItems({"? "});
    const PauseEntry judged = judgePauseEntry(screen().readLine());
    if (judged == PauseEntry::kAccepted) return;
    if (judged == PauseEntry::kOverflow) printLine({"Overflow"});
    printLine({"Redo from start"});
  }
}

}  // namespace zebscan
