// Archive formats other than ZIP, recognised by their content (magic
// bytes and the headers' own checks), never by the file's name: those
// libarchive reads here (archive_reader.h), and those that no reader here
// opens, which the scanner reports as not examined, naming the format.
#pragma once

#include <string_view>

namespace scan {

enum class ArchiveFormat {
  kNone,
  kTar,       // ustar, pax and GNU tar, and the old tar known by its checksum
  kAr,        // Unix ar (Debian packages)
  kCpio,      // odc, newc and binary cpio
  kIso9660,   // ISO 9660 images
  kCab,       // Microsoft cabinet
  kLha,       // LHA / LZH
  kRar,       // RAR 4 and RAR 5
  kSevenZip,  // 7z
  kXar,       // xar
  kCompress,  // Unix compress (.Z): one compressed stream
};

// The format `bytes` (a whole file, or as much of its start as there is)
// is in; kNone for any other file.
ArchiveFormat archiveFormatOf(std::string_view bytes);

// What a file of the format is, for the report: "a tar archive", "an ISO
// 9660 image", "Unix compress data", ...
const char* archiveDescription(ArchiveFormat format);

// Whether `block` (512 bytes or more) starts with a tar header block:
// its checksum field holds the sum of the block's bytes.
bool tarHeaderBlock(std::string_view block);

// For a container format nobody here opens (ARJ, ZOO, ACE), what the
// file is for the report ("an ARJ archive"); nullptr for any other file.
const char* unopenedFormatOf(std::string_view bytes);

}  // namespace scan
