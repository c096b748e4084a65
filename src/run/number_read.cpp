#include "src/run/number_read.h"

#include <charconv>
#include <limits>
#include <string>

namespace zebscan {
namespace {

bool isSkippedInFront(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isIgnoredInside(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

bool startsDecimal(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Parses hexadecimal digits (no prefix) as an unsigned whole number,
// correctly rounded when it has more bits than a double holds.
double hexValue(const std::string& digits) {
  if (digits.empty()) return 0;
  double value = 0;
  auto result =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
  if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return value;
}

// The leading hexadecimal digits of `text`.
double readHex(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (!isHexDigit(c)) break;
    digits.push_back(c);
  }
  return hexValue(digits);
}

// The leading octal digits of `text`. Each octal digit is three bits; they
// are regrouped into hexadecimal digits so that one correctly rounded
// conversion handles numbers of any length.
double readOctal(std::string_view text) {
  std::string bits;
  for (char c : text) {
    if (!isOctalDigit(c)) break;
    int digit = c - '0';
    for (int shift = 2; shift >= 0; --shift) bits.push_back(((digit >> shift) & 1) ? '1' : '0');
  }
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    int nibble = 0;
    for (std::size_t j = 0; j < 4; ++j) nibble = nibble * 2 + (bits[i + j] - '0');
    hex.push_back("0123456789abcdef"[nibble]);
  }
  return hexValue(hex);
}

// The text of a decimal number with the characters it ignores left out.
std::string withoutIgnored(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!isIgnoredInside(c)) out.push_back(c);
  }
  return out;
}

// Reads a decimal number from `text`, in which the ignored characters have
// already been left out.
double readDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The accepted number, rewritten in the form std::from_chars takes: no
  // leading plus sign, "e" for the exponent.
  std::string number;
  bool hasDigits = false;
  bool hasPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      hasDigits = true;
    } else if (c == '.' && !hasPoint) {
      hasPoint = true;
    } else {
      break;
    }
    number.push_back(c);
  }
  if (!hasDigits) return 0;  // a zero mantissa makes any exponent moot

  if (i < text.size() && (lower(text[i]) == 'e' || lower(text[i]) == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    bool hasExponentDigits = false;
    for (; j < text.size() && isDigit(text[j]); ++j) {
      exponent.push_back(text[j]);
      hasExponentDigits = true;
    }
    // "1E" or "1E-" stop before the letter: the digits alone are the number.
    if (hasExponentDigits) number += exponent;
  }

  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when out of range: tell an
    // overflow from an underflow by the sign of the exponent.
    bool underflow = number.find("e-") != std::string::npos;
    value = underflow ? 0 : std::numeric_limits<double>::infinity();
  }
  if (value == 0) return 0;  // no negative zero
  return negative ? -value : value;
}

}  // namespace

double numberRead(std::string_view text) {
  text = text.substr(0, kNumberReadLimit);
  std::size_t start = 0;
  while (start < text.size() && isSkippedInFront(text[start])) ++start;
  text.remove_prefix(start);

  if (!text.empty() && text[0] == '&') {
    if (text.size() >= 2 && lower(text[1]) == 'h') return readHex(text.substr(2));
    if (text.size() >= 2 && lower(text[1]) == 'o') return readOctal(text.substr(2));
    return readOctal(text.substr(1));
  }
  // The characters ignored inside a number do not start one: a carriage
  // return in front of the number is not skipped.
  if (text.empty() || !startsDecimal(text[0])) return 0;
  return readDecimal(withoutIgnored(text));
}

}  // namespace zebscan
