#include "src/run/field_read.h"

#include "src/run/run_error.h"
#include "src/run/text_end.h"

namespace zebscan {
namespace {

constexpr int kQuote = '"';
constexpr int kComma = ',';
constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';
constexpr int kNul = 0;

void skipSpaces(dos::File& file) {
  while (!atEndOfText(file) && file.peek() == ' ') file.get();
}

// After a carriage return that ends a field, its line feed goes with it.
void consumeLineFeedAfterReturn(dos::File& file) {
  if (file.peek() == kLineFeed) file.get();
}

// The field separator after a closing quote, if it is one; any other byte
// begins the next field.
void consumeSeparatorAfterQuote(dos::File& file) {
  skipSpaces(file);
  if (atEndOfText(file)) return;
  int next = file.peek();
  if (next == kComma) {
    file.get();
  } else if (next == kCarriageReturn) {
    file.get();
    consumeLineFeedAfterReturn(file);
  }
}

// The text after an opening quote, up to the closing quote.
std::string readQuotedField(dos::File& file) {
  std::string field;
  while (!atEndOfText(file)) {
    int c = file.get();
    if (c == kQuote) {
      consumeSeparatorAfterQuote(file);
      break;
    }
    if (c != kNul) field.push_back(static_cast<char>(c));
  }
  return field;
}

// Leading spaces and tabs and trailing spaces go; a trailing tab stays.
std::string trimUnquoted(const std::string& raw) {
  std::size_t first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = raw.find_last_not_of(' ');
  return raw.substr(first, last - first + 1);
}

std::string readUnquotedField(dos::File& file) {
  std::string raw;
  // A line feed does not end a field; a carriage return right behind a
  // dropped line feed goes with it, so a stray line feed in front of a
  // line end does not cut the field short.
  bool afterDroppedLineFeed = false;
  while (!atEndOfText(file)) {
    int c = file.get();
    bool returnDropped = afterDroppedLineFeed;
    afterDroppedLineFeed = false;
    if (c == kComma) break;
    if (c == kCarriageReturn) {
      if (returnDropped) continue;
      consumeLineFeedAfterReturn(file);
      break;
    }
    if (c == kLineFeed) {
      afterDroppedLineFeed = true;
      continue;
    }
    if (c != kNul) raw.push_back(static_cast<char>(c));
  }
  return trimUnquoted(raw);
}

}  // namespace

std::string fieldRead(dos::File& file) {
  skipSpaces(file);
  if (atEndOfText(file)) throw RunError(dos::kInputPastEndOfFile);
  if (file.peek() == kQuote) {
    file.get();
    return readQuotedField(file);
  }
  return readUnquotedField(file);
}

}  // namespace zebscan
