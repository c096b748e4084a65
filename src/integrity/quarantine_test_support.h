// The stage of a quarantine move for the quarantine tests: a target
// directory \TARGET holding the archive A.ZIP and an empty quarantine
// directory \BAD on the test drive, the run state naming them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/stage_run.h"

namespace zebscan {

class QuarantineStageTest : public test_support::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    std::filesystem::create_directory(target_);
    std::filesystem::create_directory(bad_);
    test_support::writeHostFile(target_ + "/A.ZIP", "damaged bytes");
    RunState& s = stage_->state();
    s.targetDir = "\\TARGET";
    s.quarantineDir = "\\BAD";
    s.archiveName = "A.ZIP";
    s.movedCount = 1;
  }
  void TearDown() override {
    std::filesystem::remove_all(target_);
    std::filesystem::remove_all(bad_);
  }

  const std::string target_ = test_support::driveRoot() + "/TARGET";
  const std::string bad_ = test_support::driveRoot() + "/BAD";
};

}  // namespace zebscan
