#include "platform/scan/thread_scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"

namespace scan {
namespace {

namespace fs = std::filesystem;

std::string workingDirectory() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(ThreadScratch, ThreadsSideBySideEachWorkInADirectoryOfTheirOwn) {
  test_support::TempDir parent("zebscan-scratch-test");
  const std::string before = workingDirectory();
  constexpr int kThreads = 6;
  struct Seen {
    std::string error, scratch, cwd;
    mode_t mode = 0;
  };
  std::vector<Seen> seen(kThreads);
  // Every thread holds its directory until all have theirs, as the
  // service's workers do.
  std::latch entered(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        Seen& mine = seen[i];
        mine.error = enterThreadScratch(parent.path());
        mine.scratch = threadScratch();
        mine.cwd = workingDirectory();
        struct stat st {};
        if (stat(".", &st) == 0) mine.mode = st.st_mode & 07777;
        // What the thread makes by a relative name, as libclamav does.
        std::ofstream("left-by-the-scan") << i;
        entered.arrive_and_wait();
      });
    }
  }
  std::set<std::string> distinct;
  for (const Seen& mine : seen) {
    EXPECT_EQ(mine.error, "");
    EXPECT_EQ(mine.cwd, mine.scratch);
    EXPECT_EQ(fs::path(mine.scratch).parent_path().string(), parent.path()) << mine.scratch;
    EXPECT_EQ(mine.mode, 0700u) << mine.scratch;
    distinct.insert(mine.scratch);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(workingDirectory(), before) << "the process's own directory moved";
  EXPECT_EQ(threadScratch(), "");
  // Gone with the threads, with what each left in it.
  EXPECT_EQ(entries(parent.path()), std::vector<std::string>{});
}

TEST(ThreadScratch, KeptForTheThreadsLaterScansUntilItsParentChanges) {
  test_support::TempDir first("zebscan-scratch-test"), second("zebscan-scratch-test");
  std::jthread([&] {
    ASSERT_EQ(enterThreadScratch(first.path()), "");
    const std::string kept = threadScratch();
    ASSERT_EQ(enterThreadScratch(first.path()), "");
    EXPECT_EQ(threadScratch(), kept);
    EXPECT_EQ(entries(first.path()).size(), 1u);
    ASSERT_EQ(enterThreadScratch(second.path()), "");
    EXPECT_EQ(fs::path(threadScratch()).parent_path().string(), second.path());
    EXPECT_EQ(workingDirectory(), threadScratch());
    EXPECT_FALSE(fs::exists(kept)) << kept;
  }).join();
  EXPECT_EQ(entries(second.path()), std::vector<std::string>{});
}

TEST(ThreadScratch, NoneWhereItCannotBeMadeAndTheDirectoryStays) {
  test_support::TempDir root("zebscan-scratch-test");
  const std::string before = workingDirectory();
  for (const std::string& parent : {root.path() + "/missing", std::string("relative/tmp")}) {
    std::jthread([&] {
      EXPECT_NE(enterThreadScratch(parent), "") << parent;
      EXPECT_EQ(threadScratch(), "") << parent;
      EXPECT_EQ(workingDirectory(), before) << parent;
    }).join();
  }
  EXPECT_EQ(entries(root.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace scan
