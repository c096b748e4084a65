// The run's engine started in two halves (RunEngine::begin, Start::finish):
// what the begin leaves to the finish, and a start that is never finished.
#include "platform/scan/run_engine.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/scan/tests/fake_clamd.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace scan {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

std::string bundledSignatures() { return std::string(ZEBSCAN_TOOL_DIR) + "/signatures"; }

// What the service made in `dir`: private directories.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Whether a process of this machine has `text` in its command line: the
// service names its private directory there.
bool processNames(const std::string& text) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Where the test's own directory for the service goes: on memory when
// /dev/shm is a tmpfs, so that the service takes it for its runtime
// directory (private_directory.h), else below TMPDIR.
std::string memoryOrDefault() {
  struct statfs shm {};
  return statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC ? "/dev/shm" : "";
}

// The settings of one start: the service's directories made in a directory
// of the test's own (its runtime directory and its TMPDIR both), no clamd,
// no engine inherited.
struct StartSettings {
  explicit StartSettings(const std::string& database)
      : runtime("XDG_RUNTIME_DIR", temporary.path()),
        tmpdir("TMPDIR", temporary.path()),
        signatures("ZEBSCAN_SIGNATURES", database),
        clamd("ZEBSCAN_CLAMD", std::nullopt),
        conf("ZEBSCAN_CLAMD_CONF", "/dev/null"),
        service(kServiceVariable, std::nullopt),
        inspection(kInspectionVariable, std::nullopt) {}

  test_support::TempDir temporary{"zebscan-start", memoryOrDefault()};
  ScopedEnv runtime, tmpdir, signatures, clamd, conf, service, inspection;
};

TEST(RunEngineStart, WhatFailsAfterTheBeginIsSaidByTheFinishAndLeavesNothing) {
  test_support::TempDir databases("zebscan-db");
  const std::string malformed = databases.path() + "/malformed";
  fs::create_directories(malformed);
  std::ofstream(malformed + "/bad.ndb") << "not a signature line\n";
  const std::string allowOnly = databases.path() + "/allow-list";
  fs::create_directories(allowOnly);
  std::ofstream(allowOnly + "/local.fp") << "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test\n";
  std::ofstream(allowOnly + "/local.ign2") << "Zeb.Test.Other\n";
  const struct {
    const char* what;
    std::string signatures;
    std::optional<std::string> timeout;
    std::string reason;
    bool launched;  // whether the service is started before the failure shows
  } cases[] = {
      {"a missing database", databases.path() + "/none", std::nullopt,
       "cannot load signatures from " + databases.path() + "/none", true},
      {"a malformed database", malformed, std::nullopt,
       "cannot load signatures from " + malformed + ": Malformed database", true},
      {"allow-list and ignore files alone", allowOnly, std::nullopt,
       "no signatures that detect anything in " + allowOnly, true},
      {"a setting that stops the start", bundledSignatures(), "soon",
       "ZEBSCAN_SCAN_TIMEOUT is not a number", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartSettings settings(c.signatures);
    const ScopedEnv timeout("ZEBSCAN_SCAN_TIMEOUT", c.timeout);
    RunEngine::Start starting = RunEngine::begin();
    if (!c.launched) {
      EXPECT_EQ(entriesOf(settings.temporary.path()), std::vector<std::string>{});
    }
    std::string reason;
    EXPECT_EQ(starting.finish(reason), nullptr);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_EQ(std::getenv(kServiceVariable), nullptr);
    EXPECT_EQ(entriesOf(settings.temporary.path()), std::vector<std::string>{});
  }
}

TEST(RunEngineStart, TheEngineIsTheRunsOnlyOnceFinished) {
  StartSettings settings(bundledSignatures());
  RunEngine::Start starting = RunEngine::begin();
  const std::vector<std::string> made = entriesOf(settings.temporary.path());
  ASSERT_EQ(made.size(), 1u);
  // The service may be loaded already; the scans started before the
  // finish (the run's own checks of its tools) do not know of it.
  EXPECT_EQ(std::getenv(kServiceVariable), nullptr);
  std::string reason;
  const std::unique_ptr<RunEngine> engine = starting.finish(reason);
  ASSERT_NE(engine, nullptr) << reason;
  const std::string socket = settings.temporary.path() + "/" + made.front() + "/engine.sock";
  ASSERT_NE(std::getenv(kServiceVariable), nullptr);
  EXPECT_EQ(std::getenv(kServiceVariable), socket);
  EXPECT_EQ(engine->signatureCount(), 1);
  EXPECT_NE(engine->description().find(" with 1 signatures from " + bundledSignatures()),
            std::string::npos)
      << engine->description();
  ASSERT_FALSE(engine->details().empty());
  EXPECT_EQ(engine->details().front().rfind("database: 1 signatures, made ", 0), 0u)
      << engine->details().front();
  std::string why;
  EXPECT_TRUE(engine->answers(why)) << why;
}

TEST(RunEngineStart, AStartNeverFinishedEndsItsServiceAndItsDirectory) {
  // A database that takes a while to load, so that the start is ended while
  // the service is still at it as well as once it is ready.
  test_support::TempDir databases("zebscan-db");
  {
    std::ofstream hashes(databases.path() + "/many.hdb");
    for (int i = 0; i < 200'000; ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "%032x:%d:Zeb.Test.Hash.%d\n", i * 2654435761u, 100 + i, i);
      hashes << line;
    }
  }
  for (const std::string& signatures : {databases.path(), bundledSignatures()}) {
    SCOPED_TRACE(signatures);
    StartSettings settings(signatures);
    std::string directory;
    {
      RunEngine::Start starting = RunEngine::begin();
      const std::vector<std::string> made = entriesOf(settings.temporary.path());
      ASSERT_EQ(made.size(), 1u);
      directory = settings.temporary.path() + "/" + made.front();
    }
    EXPECT_FALSE(fs::exists(directory)) << directory;
    EXPECT_FALSE(processNames(directory)) << "the service outlived its start: " << directory;
  }
}

TEST(RunEngineStart, AClamdConfIsTakenForAClamdOnlyOnASocketOfItsUser) {
  // A listener that answers OK to every file: the probes find it out.
  StartSettings settings(bundledSignatures());
  const std::string socket = settings.temporary.path() + "/clamd.sock";
  scan_test::FakeClamd clamd(socket, scan_test::FakeClamd::Fault::kReverse);
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string conf = settings.temporary.path() + "/clamd.conf";
  const struct {
    const char* what;
    std::string userLine;
    bool trusted;
  } cases[] = {
      {"the socket's owner is the User", "User " + std::string(me->pw_name) + "\n", true},
      {"no User: clamd is whoever started it", "", true},
      {"the socket is not the User's", "User nobody-of-zebscan\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(conf) << "LocalSocket " << socket << "\nAlertExceedsMax yes\n"
                        << "AlertEncryptedArchive yes\n"
                        << c.userLine;
    const ScopedEnv named("ZEBSCAN_CLAMD", socket), read("ZEBSCAN_CLAMD_CONF", conf);
    std::string reason;
    const std::unique_ptr<RunEngine> engine = RunEngine::start(reason);
    if (c.trusted) {
      ASSERT_NE(engine, nullptr) << reason;
      EXPECT_EQ(engine->details().at(1),
                "clamd at " + socket + " reports what it cannot examine (" + conf +
                    ": AlertExceedsMax and AlertEncryptedArchive " +
                    "on); its limits: MaxFileSize 100M, MaxScanSize " +
                    "400M, MaxRecursion 17, MaxFiles 10000, " + "StreamMaxLength 100M");
    } else {
      EXPECT_EQ(engine, nullptr);
      EXPECT_NE(reason.find("passes as clean what it cannot examine (an encrypted ZIP came back "
                            "as OK"),
                std::string::npos)
          << reason;
    }
  }
}

}  // namespace
}  // namespace scan
