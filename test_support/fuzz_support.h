// What the libFuzzer targets share: a property check that stops the run
// with the property's name, and one scratch file for the whole run that
// each input is written to. Header only, so that a fuzz target needs no
// library beyond the code it fuzzes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

// Aborts, naming `what`, unless `holds`: libFuzzer keeps the input.
inline void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// A file `name` in a private directory under $TMPDIR (or /tmp), by its
// real path; both go when the object does.
class ScratchFile {
 public:
  ScratchFile(const char* prefix, const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "scratch directory made");
    char* real = realpath(pattern.c_str(), nullptr);
    check(real != nullptr, "scratch directory resolved");
    dir_ = real;
    free(real);
    path_ = dir_ + "/" + name;
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  // Replaces the file's content with the input.
  void write(const std::uint8_t* data, std::size_t size) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    check(f != nullptr, "input file opened");
    check(size == 0 || std::fwrite(data, 1, size, f) == size, "input file written");
    check(std::fclose(f) == 0, "input file closed");
  }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace fuzz_support
