#include "platform/dos/directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/partial_copies.h"
#include "test_support/host_files.h"
#include "test_support/test_drive.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using test_support::freshDirectory;
using test_support::writeHostFile;

int errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const DosError& e) {
    return e.code();
  }
  return 0;
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDirectory("dirs");
    fs::create_directories(dir_ + "/full/inner");
    writeHostFile(dir_ + "/plain.txt", "x");
    writeHostFile(dir_ + "/.hidden", "x");
    writeHostFile(dir_ + "/readonly.txt", "x");
    fs::permissions(dir_ + "/readonly.txt", fs::perms::owner_read);
    fs::create_directory(dir_ + "/target");
    writeHostFile(dir_ + "/target/kept.txt", "kept");
    fs::create_symlink(dir_ + "/target/kept.txt", dir_ + "/link.txt");
    fs::create_directory_symlink(dir_ + "/target", dir_ + "/dirlink");
  }
  std::string dir_;
};

TEST_F(DirectoryTest, ServicesRaiseTheDosCodes) {
  struct Case {
    const char* what;
    std::function<void()> step;
    int code;
  } cases[] = {
      {"delete missing", [] { deleteFile("missing.txt"); }, kFileNotFound},
      {"delete in missing dir", [] { deleteFile("nodir\\x.txt"); }, kFileNotFound},
      {"delete directory", [] { deleteFile("full"); }, kFileNotFound},
      {"delete read-only", [] { deleteFile("READONLY.TXT"); }, kPathFileAccessError},
      {"delete through wildcard", [] { deleteFile("*.txt"); }, kFileNotFound},
      {"make existing", [] { makeDirectory("FULL"); }, kPathFileAccessError},
      {"make over a file", [] { makeDirectory("plain.txt"); }, kPathFileAccessError},
      {"make in missing dir", [] { makeDirectory("nodir\\new"); }, kPathNotFound},
      {"remove non-empty", [] { removeDirectory("full"); }, kPathFileAccessError},
      {"remove missing", [] { removeDirectory("nodir"); }, kPathNotFound},
      {"remove a file", [] { removeDirectory("plain.txt"); }, kPathNotFound},
      {"remove a link", [] { removeDirectory("dirlink"); }, kPathNotFound},
      {"change to missing", [] { changeDirectory("nodir"); }, kPathNotFound},
      {"change through a link", [] { changeDirectory("dirlink"); }, kPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.step), c.code) << c.what;
  EXPECT_TRUE(fs::exists(dir_ + "/readonly.txt"));
  EXPECT_EQ(fs::current_path(), dir_);  // failed changes leave it alone
}

TEST_F(DirectoryTest, DeletingALinkLeavesItsTargetAlone) {
  deleteFile("LINK.TXT");
  EXPECT_FALSE(fs::is_symlink(dir_ + "/link.txt"));
  EXPECT_EQ(test_support::readHostFile(dir_ + "/target/kept.txt"), "kept");
}

TEST_F(DirectoryTest, MakeChangeAndRemoveADirectory) {
  makeDirectory("TempDir");
  EXPECT_TRUE(fs::is_directory(dir_ + "/TempDir"));
  changeDirectory("TEMPDIR");
  EXPECT_EQ(fs::current_path(), dir_ + "/TempDir");
  changeDirectory("\\dirs");
  removeDirectory("tempdir");
  EXPECT_FALSE(fs::exists(dir_ + "/TempDir"));
}

TEST_F(DirectoryTest, RenameNeverReplacesAnExistingFile) {
  renameFile("PLAIN.TXT", "moved.txt");
  EXPECT_TRUE(fs::exists(dir_ + "/moved.txt"));
  EXPECT_FALSE(fs::exists(dir_ + "/plain.txt"));
  EXPECT_EQ(errorOf([] { renameFile("moved.txt", "readonly.txt"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { renameFile("missing.txt", "x.txt"); }), kFileNotFound);
  EXPECT_EQ(errorOf([] { renameFile("full", "x"); }), kFileNotFound);
  EXPECT_EQ(errorOf([] { renameFile("moved.txt", "nodir\\x.txt"); }), kPathNotFound);
  EXPECT_TRUE(fs::exists(dir_ + "/moved.txt"));
}

TEST(PatternTest, MatchesDosWildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"FILE.ZIP", "*.zip", true},
      {"file.zip", "*.ZIP", true},
      {"file.zipx", "*.zip", false},
      {"archive", "*.*", true},
      {"killfile.lst", "killfile.*", true},
      {"killfile", "killfile.*", true},
      {"killfiles.lst", "killfile.*", false},
      {"a.b.c", "*.c", true},
      {"ab", "a?", true},
      {"a", "a?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  }
}

TEST_F(DirectoryTest, FindsTheFirstNormalFileInListingOrder) {
  fs::create_directory(dir_ + "/kill");
  writeHostFile(dir_ + "/kill/.killfile.aaa", "");
  fs::create_directory(dir_ + "/kill/killfile.dir");
  writeHostFile(dir_ + "/kill/killfile.lst", "");
  EXPECT_EQ(findFirstNormalFile("kill\\KILLFILE.*"), "killfile.lst");
  writeHostFile(dir_ + "/kill/KillFile.bak", "");
  EXPECT_EQ(findFirstNormalFile("\\dirs\\kill\\killfile.*"), "KillFile.bak");
  EXPECT_EQ(findFirstNormalFile("kill\\none.*"), std::nullopt);
  EXPECT_EQ(findFirstNormalFile("nodir\\killfile.*"), std::nullopt);
}

TEST_F(DirectoryTest, ListingGivesAttributes) {
  std::vector<DirEntry> entries = listHostDirectory(dir_);
  auto find = [&](const std::string& name) {
    for (const DirEntry& e : entries)
      if (e.name == name) return e;
    ADD_FAILURE() << name;
    return DirEntry{};
  };
  EXPECT_TRUE(find(".hidden").normalFile());  // no hidden attribute on this host
  EXPECT_TRUE(find("readonly.txt").readOnly);
  EXPECT_TRUE(find("full").directory);
  EXPECT_TRUE(find("dirlink").link);
  EXPECT_FALSE(find("dirlink").directory);
  EXPECT_TRUE(find("plain.txt").normalFile());
  EXPECT_EQ(entries.front().name, ".hidden");  // sorted
}

TEST_F(DirectoryTest, OtherKindsAreListedByNameAndNeverOpened) {
  ASSERT_EQ(mkfifo((dir_ + "/FIFO.ZIP").c_str(), 0666), 0);
  writeHostFile(dir_ + "/a,b.zip", "comma");
  for (ListDetail detail : {ListDetail::kFull, ListDetail::kKind}) {
    std::vector<DirEntry> entries = listHostDirectory(dir_, detail);
    auto kindOf = [&](const std::string& name) {
      for (const DirEntry& e : entries)
        if (e.name == name) return e.kind;
      ADD_FAILURE() << name;
      return EntryKind::kRegular;
    };
    EXPECT_EQ(kindOf("FIFO.ZIP"), EntryKind::kOther);
    EXPECT_EQ(kindOf("link.txt"), EntryKind::kLink);
    EXPECT_EQ(kindOf("full"), EntryKind::kDirectory);
    EXPECT_EQ(kindOf("a,b.zip"), EntryKind::kRegular);
  }
  std::vector<DirEntry> entries = listHostDirectory(dir_);
  bool aliasShown = false;
  for (const DirEntry& e : entries) aliasShown |= e.dosName == "ab~AC239A5A70ADD19E.zip";
  EXPECT_TRUE(aliasShown);
  EXPECT_EQ(findFirstNormalFile("*.zip"), "ab~AC239A5A70ADD19E.zip");  // never the FIFO
  // Never removed either, so a drive mapped onto /dev cannot lose a device.
  EXPECT_EQ(errorOf([] { deleteFile("fifo.zip"); }), kPathFileAccessError);
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ + "/FIFO.ZIP")));
}

TEST_F(DirectoryTest, TheListingAndEachEntryShowOneDosNamePerFile) {
  writeHostFile(dir_ + "/a,b.zip", "original");
  writeHostFile(dir_ + "/ab~AC239A5A70ADD19E.zip", "copy of its alias");
  std::map<std::string, std::string> shown;  // host name -> DOS name
  for (const DirEntry& e : listHostDirectory(dir_, ListDetail::kKind)) shown[e.name] = e.dosName;
  EXPECT_EQ(shown["a,b.zip"], "ab~AC239A5A70ADD19E.zip");
  EXPECT_EQ(shown["ab~AC239A5A70ADD19E.zip"], "abAC23~D88C3D28F29739D7.zip");
  for (const auto& [host, dos] : shown) EXPECT_EQ(shownDosName(dir_ + "/" + host), dos) << host;
  // Each is deleted by its own DOS name.
  deleteFile("abAC23~D88C3D28F29739D7.zip");
  EXPECT_TRUE(fs::exists(dir_ + "/a,b.zip"));
  EXPECT_FALSE(fs::exists(dir_ + "/ab~AC239A5A70ADD19E.zip"));
  deleteFile("ab~AC239A5A70ADD19E.zip");
  EXPECT_FALSE(fs::exists(dir_ + "/a,b.zip"));
}

TEST_F(DirectoryTest, ANameBeginningWithADotIsAnOrdinaryFile) {
  EXPECT_EQ(findFirstNormalFile(".HID*"), ".hidden");
  deleteFile(".HIDDEN");
  EXPECT_FALSE(fs::exists(dir_ + "/.hidden"));
}

TEST_F(DirectoryTest, DeleteByIdentityRemovesOnlyTheFileThatWasChecked) {
  writeHostFile(dir_ + "/up.zip", "first");
  const FileIdentity identity = fileIdentity("UP.ZIP");
  fs::remove(dir_ + "/up.zip");
  writeHostFile(dir_ + "/up.zip", "re-sent under the same name");
  EXPECT_FALSE(deleteFileIfIdentity("up.zip", identity));
  EXPECT_EQ(test_support::readHostFile(dir_ + "/up.zip"), "re-sent under the same name");
  EXPECT_TRUE(deleteFileIfIdentity("up.zip", fileIdentity("up.zip")));
  EXPECT_FALSE(fs::exists(dir_ + "/up.zip"));
  EXPECT_EQ(errorOf([] { fileIdentity("full"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { fileIdentity("nul"); }), kFileNotFound);
}

TEST_F(DirectoryTest, ReadOnlyIsSetAndClearedSoThatDeleteCanFollow) {
  EXPECT_EQ(errorOf([] { deleteFile("readonly.txt"); }), kPathFileAccessError);
  setReadOnly("READONLY.TXT", false);
  deleteFile("readonly.txt");
  setReadOnly("plain.txt", true);
  EXPECT_EQ(errorOf([] { deleteFile("plain.txt"); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { setReadOnly("link.txt", false); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([] { setReadOnly("missing.txt", false); }), kFileNotFound);
  EXPECT_EQ((fs::status(dir_ + "/target/kept.txt").permissions() & fs::perms::owner_write),
            fs::perms::owner_write);  // the link's target untouched
}

TEST_F(DirectoryTest, StalePartialCopiesGoHeldOnesStay) {
  fs::create_directory(dir_ + "/quar");
  const std::string stale = dir_ + "/quar/" + std::string(kPartialCopyPrefix) + "stale1";
  const std::string held = dir_ + "/quar/" + std::string(kPartialCopyPrefix) + "held01";
  writeHostFile(stale, "partial");
  writeHostFile(held, "being written");
  writeHostFile(dir_ + "/quar/kept.zip", "a finished copy");
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(removeStalePartialCopies("QUAR"), 1u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(dir_ + "/quar/kept.zip"));
  ::close(fd);
  EXPECT_EQ(removeStalePartialCopies("\\dirs\\quar"), 1u);
  EXPECT_EQ(removeStalePartialCopies("nodir"), 0u);
}

}  // namespace
}  // namespace dos
