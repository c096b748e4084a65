// libFuzzer target: the archiver against libarchive. Every input that
// "pkunzip -t" calls sound is extracted with "pkunzip -d -o -jhsr" and read
// with libarchive's ZIP reader twice, seekable (central directory) and
// streaming (local headers only); the run aborts when libarchive gives a
// name or bytes that the extraction did not write.
//
// An archive the test calls intact goes to the virus scan as the
// extraction wrote it, while the people who download it read it with
// other programs: whatever one of them gets out of it and the extraction
// did not was never scanned.
//
// libarchive's names go through the archiver's own name mapping
// (entry_name.h) before they are looked up in the extracted tree; of two
// files on one path the extraction writes the earlier beside the later
// ("NAME.EXT.~1", ...), so each name is looked for there too. A regular
// file's bytes must be those of the extracted file; an entry libarchive
// gives up on part way (a method it lacks, an error) must still name an
// extracted file, and what it gave must begin that file.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/command_line.h"
#include "platform/pkunzip/entry_name.h"
#include "platform/pkunzip/fuzz/archiver_run.h"
#include "test_support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using fuzz_support::check;

constexpr const char* kDosName = "C:\\FUZZ.ZIP";
// More headers than this from a 4 KB input would be a loop, not entries.
constexpr int kMaxHeaders = 4096;

const fuzz_support::ScratchFile& scratch() {
  static const fuzz_support::ScratchFile file("zebscan-pkunzip-differential", "fuzz.zip");
  return file;
}

// The directory the extraction writes into, beside the scratch archive;
// emptied before each extraction and removed at exit.
class ExtractionDirectory {
 public:
  ExtractionDirectory() : path_(fs::path(scratch().path()).parent_path() / "out") {
    fs::create_directory(path_);
  }
  ~ExtractionDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ExtractionDirectory(const ExtractionDirectory&) = delete;
  ExtractionDirectory& operator=(const ExtractionDirectory&) = delete;

  const fs::path& path() const { return path_; }
  void empty() const {
    for (const fs::directory_entry& child : fs::directory_iterator(path_)) fs::remove_all(child);
  }

 private:
  fs::path path_;
};

const ExtractionDirectory& extractionDirectory() {
  static const ExtractionDirectory directory;
  return directory;
}

// Runs "pkunzip -t" (kTest) or "pkunzip -d -o -jhsr" (kExtract) on the
// scratch archive; returns the status and the output.
enum class ArchiverCommand { kTest, kExtract };

int runArchiver(ArchiverCommand command, std::string& output) {
  const std::vector<std::string_view> arguments =
      command == ArchiverCommand::kTest
          ? std::vector<std::string_view>{"-t", kDosName}
          : std::vector<std::string_view>{"-d", "-o", "-jhsr", kDosName};
  return fuzz_support::runArchiverOn(arguments, scratch().path(), output);
}

// What the extraction wrote: files by their path below the directory
// ("dir/file.txt") with their bytes, and the directories.
struct ExtractedTree {
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
};

ExtractedTree extract() {
  const ExtractionDirectory& directory = extractionDirectory();
  directory.empty();
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(home >= 0, "current directory opened");
  check(::chdir(directory.path().c_str()) == 0, "into the extraction directory");
  std::string output;
  const int status = runArchiver(ArchiverCommand::kExtract, output);
  check(::fchdir(home) == 0, "back to the current directory");
  ::close(home);
  check(status == 0, "an archive the test calls sound is extracted whole");
  check(output.find("PKUNZIP: (") == std::string::npos, "its extraction reports no problem");

  ExtractedTree tree;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(directory.path())) {
    const std::string relative = fs::relative(item.path(), directory.path()).string();
    if (item.is_symlink()) {
      check(false, "the extraction makes no symbolic link");
    } else if (item.is_directory()) {
      tree.directories.insert(relative);
    } else {
      check(item.is_regular_file(), "the extraction makes regular files");
      std::ifstream in(item.path(), std::ios::binary);
      tree.files[relative].assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

enum class Reading { kSeekable, kStreaming };

const char* readingName(Reading reading) {
  return reading == Reading::kSeekable ? "seekable" : "streaming";
}

[[noreturn]] void disagree(Reading reading, const std::string& what, const std::string& name) {
  std::fprintf(stderr, "libarchive (%s) %s \"%s\" that pkunzip did not extract\n",
               readingName(reading), what.c_str(), name.c_str());
  std::abort();
}

// One libarchive entry against the tree: its data (or a link's target)
// must be the bytes of an extracted file of its mapped name, or begin
// them when libarchive gave up on the entry.
void matchFile(const ExtractedTree& tree, const std::string& extracted, const std::string& data,
               bool complete, Reading reading) {
  // An empty file where the extraction made a directory holds no byte
  // (readers differ on a directory marked by its attributes alone).
  if (data.empty() && tree.directories.count(extracted) != 0) return;
  bool namePresent = false;
  for (int aside = 0; aside <= kMaxHeaders; ++aside) {
    const std::string candidate = aside == 0 ? extracted : extracted + ".~" + std::to_string(aside);
    const auto file = tree.files.find(candidate);
    if (file == tree.files.end()) {
      if (aside == 0) continue;
      break;
    }
    namePresent = true;
    if (complete ? file->second == data : file->second.compare(0, data.size(), data) == 0) {
      return;
    }
  }
  disagree(reading, namePresent ? "extracts other bytes for" : "extracts a file", extracted);
}

// Reads the entry's data; false when libarchive gives up on it part way.
bool readData(struct archive* reader, std::string& data, std::size_t limit) {
  char buffer[16384];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
    // Already longer than any extracted file: a disagreement either way.
    if (data.size() > limit) return true;
  }
}

void compareWithLibarchive(const std::uint8_t* input, std::size_t size, const ExtractedTree& tree,
                           Reading reading) {
  std::size_t largest = 0;
  for (const auto& [name, bytes] : tree.files) largest = std::max(largest, bytes.size());

  struct archive* reader = archive_read_new();
  check(reader != nullptr, "libarchive reader made");
  if (reading == Reading::kSeekable) {
    archive_read_support_format_zip_seekable(reader);
  } else {
    archive_read_support_format_zip_streamable(reader);
  }
  if (archive_read_open_memory(reader, input, size) == ARCHIVE_OK) {
    struct archive_entry* entry = nullptr;
    for (int headers = 0; headers < kMaxHeaders; ++headers) {
      const int status = archive_read_next_header(reader, &entry);
      if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
      if (status < ARCHIVE_WARN) continue;
      const char* raw = archive_entry_pathname(entry);
      if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
      if (raw == nullptr) continue;
      const pkunzip::EntryPath path = pkunzip::mapEntryName(raw);
      if (path.empty()) continue;
      const mode_t type = archive_entry_filetype(entry);
      if (type == AE_IFDIR) {
        std::string directory;
        for (const std::string& part : path.parts) {
          directory += directory.empty() ? part : "/" + part;
        }
        // A directory where the extraction wrote an empty file: no byte
        // of the archive is read otherwise.
        const auto file = tree.files.find(directory);
        const bool emptyFile = file != tree.files.end() && file->second.empty();
        if (tree.directories.count(directory) == 0 && !emptyFile) {
          disagree(reading, "makes a directory", raw);
        }
        continue;
      }
      // A file entry whose mapped name ends in "/" is a directory to the
      // archiver; extractedParts() shortens only a file's leaf.
      pkunzip::EntryPath asFile = path;
      asFile.isDirectory = false;
      const std::string extracted = asFile.extractedName();
      if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        matchFile(tree, extracted, target != nullptr ? target : "", true, reading);
        continue;
      }
      std::string data;
      const bool complete = readData(reader, data, largest);
      // libarchive hands out no data for a type other than a regular
      // file, a directory or a link (bsdtar then writes the declared
      // size in zero bytes): whatever it does give must begin the file.
      matchFile(tree, extracted, data, complete && type == AE_IFREG, reading);
    }
  }
  archive_read_free(reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One thread keeps each run deterministic.
  setenv("ZEBSCAN_PKUNZIP_THREADS", "1", 1);
  // libarchive gives UTF-8 names (general-purpose bit 11, Unicode Path
  // fields) in the locale's encoding: UTF-8 keeps their bytes.
  std::setlocale(LC_ALL, "C.UTF-8");
  scratch();
  extractionDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scratch().write(data, size);
  std::string output;
  if (runArchiver(ArchiverCommand::kTest, output) != 0 ||
      output.find("PKUNZIP: (") != std::string::npos)
    return 0;
  const ExtractedTree tree = extract();
  compareWithLibarchive(data, size, tree, Reading::kSeekable);
  compareWithLibarchive(data, size, tree, Reading::kStreaming);
  return 0;
}
