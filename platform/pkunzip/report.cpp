#include "platform/pkunzip/report.h"

#include <utility>

namespace pkunzip {

Problem warning(Code code, int64_t entry, std::string subject, std::string text) {
  return Problem{Severity::kWarning, code, entry, std::move(subject), std::move(text)};
}

Problem error(Code code, int64_t entry, std::string subject, std::string text) {
  return Problem{Severity::kError, code, entry, std::move(subject), std::move(text)};
}

std::string marker(const Problem& problem) {
  const int number = static_cast<int>(problem.code);
  std::string text = "PKUNZIP: (";
  text += static_cast<char>(problem.severity);
  text += static_cast<char>('0' + number / 10);
  text += static_cast<char>('0' + number % 10);
  text += ')';
  return text;
}

namespace {

// Control bytes in a name would break the line apart; they are shown as "_".
std::string printable(std::string_view text, size_t maxBytes) {
  std::string out;
  for (char c : text.substr(0, maxBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 || byte == 0x7f) ? '_' : c;
  }
  if (text.size() > maxBytes) out += "...";
  return out;
}

}  // namespace

std::string problemLine(const Problem& problem) {
  std::string line = marker(problem);
  line += ' ';
  line += printable(problem.subject, 100);
  line += ": ";
  line += printable(problem.text, kMaxLineBytes - line.size() - 3);
  return line;
}

void Output::line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= 64 * 1024) flush();
}

void Output::flush() {
  if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
  buffer_.clear();
  std::fflush(out_);
}

void writeProblems(Output& out, const std::vector<Problem>& problems, size_t maxLines) {
  const size_t shown = problems.size() < maxLines ? problems.size() : maxLines;
  for (size_t i = 0; i < shown; ++i) out.line(problemLine(problems[i]));
  if (problems.size() > shown) {
    Problem more = error(Code::kTooManyProblems, -1, "more problems",
                         std::to_string(problems.size() - shown) + " further problems not shown");
    out.line(problemLine(more));
  }
}

std::string hex(uint64_t value, int width) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xf];
  }
  return text;
}

}  // namespace pkunzip
