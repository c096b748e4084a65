#include "test_support/stage_run.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/dos/drive_map.h"
#include "src/run/screen.h"
#include "test_support/test_drive.h"

namespace test_support {

using zebscan::closeFile;
using zebscan::consoleNumber;
using zebscan::Trap;
using zebscan::useScreen;
namespace {

namespace fs = std::filesystem;

// Child commands go to the built interpreter unless a test says otherwise;
// set before main, as the drive is.
[[maybe_unused]] const int kInterpreter = setenv("COMSPEC", ZEBSCAN_TOOL_DIR "/zebcmd", 1);

}  // namespace

const std::string& driveRoot() { return test_support::testDriveRoot(); }

std::string freshHome() { return test_support::freshDirectory("RUZUVI"); }

TestConsole::TestConsole(std::string keyboard) : keyboard_(std::move(keyboard)) {
  if (!keyboard_.empty()) in_ = fmemopen(keyboard_.data(), keyboard_.size(), "r");
  console_ = std::make_unique<console::Console>(nullptr, in_, console::Drawing::kFinalDump);
  useScreen(console_.get());
}

TestConsole::~TestConsole() {
  useScreen(nullptr);
  console_.reset();
  if (in_ != nullptr) std::fclose(in_);
}

std::string TestConsole::row(int row) const {
  std::string text = console_->rowText(row);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string TestConsole::keyboardLeft() const {
  if (in_ == nullptr) return "";
  const long at = std::ftell(in_);
  return at < 0 ? keyboard_ : keyboard_.substr(static_cast<std::size_t>(at));
}

FakeScanner::FakeScanner(std::optional<std::string> report) : dir_(driveRoot() + "/fake-scanner") {
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  std::string copy = ":";
  if (report) {
    writeHostFile(dir_ + "/report", *report);
    copy = "cp '" + dir_ + "/report' zebvscn.1";
  }
  const std::string script = dir_ + "/interpreter";
  writeHostFile(script,
                "#!/bin/sh\n"
                "printf '%s\\n' \"$2\" >> '" +
                    dir_ +
                    "/commands'\n"
                    "case \"$2\" in\n"
                    "  \"scan \"*) " +
                    copy +
                    " ;;\n"
                    "  *) exec '" ZEBSCAN_TOOL_DIR
                    "/zebcmd' \"$@\" ;;\n"
                    "esac\n");
  fs::permissions(script, fs::perms::owner_all);
  setenv("COMSPEC", script.c_str(), 1);
}

FakeScanner::~FakeScanner() { setenv("COMSPEC", ZEBSCAN_TOOL_DIR "/zebcmd", 1); }

std::vector<std::string> FakeScanner::commands() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ + "/commands");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

FakeCommands::FakeCommands() : dir_(driveRoot() + "/fake-commands") {
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  writeScript();
  setenv("COMSPEC", (dir_ + "/interpreter").c_str(), 1);
}

void FakeCommands::replace(const std::string& prefix, const std::string& shell) {
  rules_ += "  '" + prefix + "'*) " + shell + " ;;\n";
  writeScript();
}

void FakeCommands::writeScript() const {
  writeHostFile(dir_ + "/interpreter", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + dir_ +
                                           "/commands'\ncase \"$2\" in\n" + rules_ +
                                           "  *) exec '" ZEBSCAN_TOOL_DIR
                                           "/zebcmd' \"$@\" ;;\n"
                                           "esac\n");
  fs::permissions(dir_ + "/interpreter", fs::perms::owner_all);
}

FakeCommands::~FakeCommands() { setenv("COMSPEC", ZEBSCAN_TOOL_DIR "/zebcmd", 1); }

std::string FakeCommands::writes(const std::string& name, const std::string& bytes) {
  const std::string source = dir_ + "/output" + std::to_string(++files_);
  writeHostFile(source, bytes);
  return "cp '" + source + "' '" + name + "'";
}

std::vector<std::string> FakeCommands::commands() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ + "/commands");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

StageRun::StageRun() {
  run_.putTrap(Trap::kGeneral);
  run_.runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
}

std::string StageRun::log() {
  closeFile(run_.runLog);
  std::string text = readHostFile(driveRoot() + "/RUZUVI/run.log");
  run_.runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kAppend);
  return text;
}

std::string trapLine(int code) {
  return "*** An error occured with the above file:" + consoleNumber(code) + "\r\n";
}

}  // namespace test_support
