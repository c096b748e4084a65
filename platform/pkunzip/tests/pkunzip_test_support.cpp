#include "platform/pkunzip/tests/pkunzip_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pkunzip::testing {

const std::string& fixtureDir() {
  static const std::string dir = [] {
    static TempDir holder("pkunzip-test");  // left in place if any test fails
    const std::string command =
        std::string(PKUNZIP_PYTHON) + " " + PKUNZIP_FIXTURES_SCRIPT + " " + holder.path();
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "fixtures.py failed: " << command;
    return holder.path();
  }();
  return dir;
}

const std::map<std::string, FixtureExpectation>& fixtureManifest() {
  static const std::map<std::string, FixtureExpectation> manifest = [] {
    std::map<std::string, FixtureExpectation> out;
    std::ifstream in(fixtureDir() + "/manifest.txt");
    std::string name, verdict, codes, fault;
    while (in >> name >> verdict >> codes >> fault) {
      FixtureExpectation& e = out[name];
      e.damaged = verdict == "damaged";
      e.fault = fault == "fault";
      std::stringstream list(codes);
      for (std::string code; std::getline(list, code, ',');) {
        if (code != "-") e.codes.push_back(code);
      }
    }
    return out;
  }();
  return manifest;
}

ArchiveArgument fixture(const std::string& name) {
  ArchiveArgument archive;
  archive.dosName = name;
  archive.hostPath = fixtureDir() + "/" + name;
  return archive;
}

std::string captureStream(void (*write)(std::FILE*, void*), void* context) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  write(stream, context);
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

}  // namespace pkunzip::testing
