#include "platform/zebcmd/messages.h"

#include <cstdio>

#include "platform/dos/dos_error.h"

namespace zebcmd {

namespace {

void writeLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fwrite("\r\n", 1, 2, stream);
}

}  // namespace

std::string padLeft(std::string text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

void say(std::string_view line) { writeLine(stdout, line); }

std::string messageForCode(int code) {
  switch (code) {
    case dos::kFileNotFound:
      return "File not found";
    case dos::kPathFileAccessError:
      return "Access denied";
    case dos::kPathNotFound:
      return "Path not found";
    case dos::kDiskFull:
      return "Insufficient disk space";
    case dos::kPermissionDenied:
      return "Sharing violation";
    default:
      break;
  }
  std::string text = dos::errorMessage(code);
  return text.empty() ? "Error " + std::to_string(code) : text;
}

std::string withThousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string totalsLine(std::uint64_t files, std::uint64_t bytes) {
  return padLeft(std::to_string(files), 9) + " file(s)" + padLeft(withThousands(bytes), 15) +
         " bytes";
}

std::string copiedLine(std::uint64_t files) {
  return padLeft(std::to_string(files), 9) + " file(s) copied";
}

}  // namespace zebcmd
