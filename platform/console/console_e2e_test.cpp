// The console drawn live in a real terminal (tmux, 80 x 25) shows exactly
// the screen that the same program writes as its final dump to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  return out;
}

int run(const std::string& command) { return std::system(command.c_str()); }

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (fs::temp_directory_path() / "console-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    tmux_ = "tmux -f /dev/null -u -S " + (dir_ / "socket").string();
  }
  void TearDown() override {
    if (dir_.empty()) return;
    run(tmux_ + " kill-server >/dev/null 2>&1");
    if (HasFailure())
      std::fprintf(stderr, "kept %s\n", dir_.c_str());
    else
      fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string tmux_;
};

TEST_F(TerminalTest, LiveScreenEqualsTheDump) {
  const fs::path dump = dir_ / "dump.txt", pane = dir_ / "pane.txt", done = dir_ / "done";
  ASSERT_EQ(run(std::string(CONSOLE_DEMO) + " > " + dump.string()), 0);

  // The program runs on the pane's terminal; the pane stays open after it
  // ends so that it can be captured.
  const std::string inPane =
      "env LC_ALL=C.UTF-8 " + std::string(CONSOLE_DEMO) + "; touch " + done.string() + "; sleep 60";
  ASSERT_EQ(run(tmux_ + " new-session -d -s e2e -x 80 -y 25 '" + inPane + "'"), 0);
  for (int i = 0; i < 400 && !fs::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(done)) << "the program did not end in its pane";
  ASSERT_EQ(run(tmux_ + " capture-pane -p -t e2e > " + pane.string()), 0);

  const std::vector<std::string> want = lines(readFile(dump));
  std::vector<std::string> got = lines(readFile(pane));
  ASSERT_EQ(want.size(), 24u);
  ASSERT_GE(got.size(), 24u);
  for (std::size_t i = 24; i < got.size(); ++i) EXPECT_EQ(got[i], "") << "row " << i + 1;
  got.resize(24);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(got[i], want[i]) << "row " << i + 1;
}

}  // namespace
