#include "src/scan/scan_test_drive.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/dos/drive_map.h"
#include "src/run/screen.h"

namespace zebscan::testing {
namespace {

namespace fs = std::filesystem;

std::string makeDrive() {
  char pattern[] = "/tmp/zebscan-scan-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  setenv("ZEBSCAN_DRIVE_C", pattern, 1);
  const std::string interpreter = std::string(ZEBSCAN_TOOL_DIR) + "/zebcmd";
  setenv("COMSPEC", interpreter.c_str(), 1);
  // A process that runs no test (the test listing of the build) leaves
  // the drive empty: remove it then too.
  static std::string made = pattern;
  std::atexit([] { rmdir(made.c_str()); });
  return fs::canonical(pattern).string();
}

// Set before main, so before anything reads the drive map.
const std::string kDriveRoot = makeDrive();

bool toolBuilt(const char* name) {
  return access((std::string(ZEBSCAN_TOOL_DIR) + "/" + name).c_str(), X_OK) == 0;
}

// Removes the drive after the tests unless one failed.
class DriveCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (chdir("/") != 0) return;
    if (::testing::UnitTest::GetInstance()->Passed()) {
      std::error_code ignored;
      fs::remove_all(kDriveRoot, ignored);
    } else {
      std::cerr << "The test drive C: is kept at " << kDriveRoot << "\n";
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new DriveCleanup);

}  // namespace

const std::string& driveRoot() { return kDriveRoot; }

std::string freshHome() {
  if (dos::DriveMap::instance().hostRoot('C') != kDriveRoot) {
    std::cerr << "drive C: is not the test drive " << kDriveRoot << "\n";
    std::abort();
  }
  const std::string home = kDriveRoot + "/RUZUVI";
  // Read-only entries left by a test must not stop the next one.
  if (fs::exists(home)) {
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      std::error_code ignored;
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  if (chdir(kDriveRoot.c_str()) != 0) std::abort();
  fs::remove_all(home);
  fs::create_directory(home);
  if (chdir(home.c_str()) != 0) std::abort();
  return home;
}

bool interpreterBuilt() { return toolBuilt("zebcmd"); }
bool archiverBuilt() { return toolBuilt("pkunzip"); }
bool scannerBuilt() { return toolBuilt("scan"); }

void writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool hostExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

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

FakeScanner::FakeScanner(std::optional<std::string> report) : dir_(kDriveRoot + "/fake-scanner") {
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

StageRun::StageRun() {
  run_.putTrap(Trap::kGeneral);
  run_.runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kOutput);
}

std::string StageRun::log() {
  closeFile(run_.runLog);
  std::string text = readHostFile(kDriveRoot + "/RUZUVI/run.log");
  run_.runLog = dos::File::open("\\RUZUVI\\run.log", dos::OpenMode::kAppend);
  return text;
}

std::string trapLine(int code) {
  return "*** An error occured with the above file:" + consoleNumber(code) + "\r\n";
}

}  // namespace zebscan::testing
