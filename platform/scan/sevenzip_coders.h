// The coders (compression methods and filters) a 7z archive held in
// memory uses, read from its header, so that an archive in a coder
// libclamav's 7z reader does not know is not passed as clean: libclamav
// skips what it cannot decode without a word.
//
// The header is usually compressed itself (an "encoded header", LZMA):
// it is decoded here with liblzma. Only the folders' coder lists are
// read; the file list is left to libclamav.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scan {

bool looksLike7z(std::string_view head);

struct SevenZipCoders {
  enum class Status {
    kRead,             // `ids` holds every coder of every folder
    kEncryptedHeader,  // the header itself is encrypted (libclamav reports it)
    kUnreadable,       // the header cannot be read; `why` says why
  };
  Status status = Status::kRead;
  std::vector<std::string> ids;  // each coder's id in hexadecimal, "030101" for LZMA
  std::string why;
};

SevenZipCoders sevenZipCoders(std::string_view archive);

// Whether libclamav's 7z reader decodes the coder `id` (tested with the
// EICAR file in each: Copy, LZMA, LZMA2, PPMd, the x86 and ARM filters;
// AES is reported as an encrypted archive).
bool engineDecodes7zCoder(std::string_view id);

// The coder's name for the report: "BZip2", "Deflate64", or "coder 040202"
// for an id without a known name.
std::string sevenZipCoderName(std::string_view id);

}  // namespace scan
