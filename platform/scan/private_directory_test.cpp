/*
 * Checks the choice of base directories and the directory finally made, against the real file
 * systems of the host. The tests steer the code through XDG_RUNTIME_DIR and TMPDIR, held in scoped
 * objects, and compare the resulting list or the made directory's metadata. Two of them need
 * /dev/shm to be a tmpfs and skip themselves elsewhere.
 */
#include "platform/scan/private_directory.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace scan {
namespace {

namespace fs = std::filesystem;

bool onTmpfs(const std::string& path) {
  struct statfs st {};
  return statfs(path.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

std::vector<std::string> basePaths() {
  std::vector<std::string> paths;
  for (const PrivateDirectoryBase& base : privateDirectoryBases()) paths.push_back(base.path);
  return paths;
}

// Which runtime directories are taken as a memory-backed place: only a real
// directory on tmpfs that no other user can write into unless it is sticky.
TEST(PrivateDirectory, TheRuntimeDirectoryOnlyWhenItIsPrivateMemory) {
  if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  test_support::TempDir shm("zebscan-private-test", "/dev/shm");
  // The counterpart on disk: the case expecting a refusal holds only where /var/tmp is not itself
  // on tmpfs or ramfs.
  test_support::TempDir disk("zebscan-private-test", "/var/tmp");
  const std::string own = shm.path() + "/own";
  const std::string open = shm.path() + "/open";
  const std::string sticky = shm.path() + "/sticky";
  const std::string link = shm.path() + "/link";
  // The mode is set by chmod after creation, because the umask would strip bits such as the write
  // permission for others from a new directory.
  for (const auto& [path, mode] : {std::pair{own, 0700}, {open, 0777}, {sticky, 01777}}) {
    fs::create_directory(path);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // The link points at the directory that is accepted under its own name, so its refusal comes
  // from being a link.
  fs::create_directory_symlink(own, link);
  // With mode 0700 the permissions are in order, which leaves the file system as the ground for
  // refusal.
  ASSERT_EQ(chmod(disk.path().c_str(), 0700), 0);
  const struct {
    std::string runtime;
    bool taken;
  } cases[] = {
      {own, true},          {sticky, true},          {open, false},          {link, false},
      {disk.path(), false}, {"relative/dir", false}, {own + "/gone", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtime);
    test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    test_support::ScopedEnv tmp("TMPDIR", std::nullopt);
    const std::vector<std::string> expected =
        c.taken ? std::vector<std::string>{c.runtime, "/dev/shm", "/tmp"}
                : std::vector<std::string>{"/dev/shm", "/tmp"};
    // A refused runtime directory must vanish from the list without disturbing the entries after
    // it.
    EXPECT_EQ(basePaths(), expected);
    EXPECT_EQ(isSafeMemoryBase(c.runtime), c.taken);
  }
}

TEST(PrivateDirectory, TmpdirComesFirstThenMemoryThenTmp) {
  test_support::TempDir disk("zebscan-private-test", "/var/tmp");
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  {
    test_support::ScopedEnv tmp("TMPDIR", disk.path());
    const std::vector<PrivateDirectoryBase> bases = privateDirectoryBases();
    // Two entries are the minimum, TMPDIR and /tmp; /dev/shm may be absent on this host.
    ASSERT_GE(bases.size(), 2u);
    EXPECT_EQ(bases.front().path, disk.path());
    EXPECT_EQ(bases.front().kind, BaseKind::kDisk);
    EXPECT_EQ(bases.back().path, "/tmp");
    // Checks what lies between the first and last entries; the loop body does not run when there
    // are just two.
    for (std::size_t i = 1; i + 1 < bases.size(); ++i) EXPECT_EQ(bases[i].kind, BaseKind::kMemory);
  }
  test_support::ScopedEnv unset("TMPDIR", std::nullopt);
  const std::vector<PrivateDirectoryBase> bases = privateDirectoryBases();
  // Stops the test before back() is called on an empty vector, which would be undefined.
  ASSERT_GE(bases.size(), 1u);
  EXPECT_EQ(bases.back().path, "/tmp");
  for (std::size_t i = 0; i + 1 < bases.size(); ++i) EXPECT_EQ(bases[i].kind, BaseKind::kMemory);
}

// The directory made: this user's, mode 0700, on memory when there is
// memory to be had, whatever the umask would let through.
TEST(PrivateDirectory, MadeOnMemoryOwnedAndPrivate) {
  if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test_support::ScopedEnv tmp("TMPDIR", std::nullopt);
  // With a umask of 0 nothing is masked off, so 0700 must come from the creation itself. The old
  // mask is put back before the first assertion, since a failing ASSERT returns early and would
  // leave it changed for later tests.
  const mode_t mask = umask(0);
  std::string reason;
  const std::string made = makePrivateDirectory(reason);
  umask(mask);
  ASSERT_FALSE(made.empty()) << reason;
  struct stat st {};
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(made.rfind("/dev/shm/zebscan-engine-", 0), 0u) << made;
  EXPECT_TRUE(onTmpfs(made));
  fs::remove(made);
}

}  // namespace
}  // namespace scan
