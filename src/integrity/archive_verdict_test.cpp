/*
 * Checks the verdict rules and the exit status from tables of cases, with evidence built in memory
 * and no file or scanner involved. Two builders give evidence with nothing wrong in it, and with()
 * wraps a builder and a change into a new one, so that a row shows just what differs. EveryRule
 * passes the evidence of its rows through judgeArchive and compares the action, the word, the
 * start of the text, the unfinished mark and the voided flag. The other two tests cover the
 * shortfall text, which the table leaves out, and exitStatus.
 */
#include "src/integrity/archive_verdict.h"

#include <functional>

#include <gtest/gtest.h>

namespace zebscan {
namespace {

using Action = ArchiveAction;

// An archive pinned, tested sound, extracted in full (3 files, 300
// bytes) and scanned in full without a finding.
ArchiveEvidence cleanArchive() {
  ArchiveEvidence e;
  // An empty pin is enough here, since judgeArchive reads pinState and pinNow but not the pin
  // itself.
  e.pin = dos::UploadPin{};
  e.pinState = PinState::kPinned;
  e.settleSeconds = 60;
  e.testCompleted = true;
  // All three must hold: incompleteExamination reports a shortfall as soon as one of them is
  // false.
  e.workDirectoryEmpty = e.extractionRan = e.listingComplete = true;
  e.listedFiles = 3;
  e.listedBytes = 300;
  // Its 3 files and 300 bytes must equal listedFiles and listedBytes above, and the 0 is the count
  // of entries that cannot be scanned. The values go by position, so a change in the order of the
  // fields has to be followed here.
  e.extracted = dos::TreeSummary{3, 300, 1, 0, true};
  // The report exists, counts nothing infected, is complete and covers 3 files, the least that
  // passes for 3 listed ones.
  e.scan = ScanResult{true, false, ScanCoverage{true, 3, "", "", {}, {}}};
  return e;
}

// An upload scanned as it is, one file scanned without a finding.
ArchiveEvidence cleanUpload(ExaminedAs as) {
  // Sets nothing on listing or extraction, because judgeAsItIs does not read them.
  ArchiveEvidence e;
  e.pin = dos::UploadPin{};
  e.pinState = PinState::kPinned;
  e.settleSeconds = 60;
  e.examinedAs = as;
  // Only the cut-short form quotes the archiver's message, as part of its why.
  e.testProblems = as == ExaminedAs::kCutShortArchive ? "PKUNZIP: (E03) cut" : "";
  // One file scanned is the least that counts as examined; 0 would leave the upload.
  e.scan = ScanResult{true, false, ScanCoverage{true, 1, "", "", {}, {}}};
  return e;
}

const char kFoundLine[] = "C:\\X\\EICAR.COM  FOUND Eicar";
const char kNotExaminedLine[] = "C:\\X\\BIG.DAT  NOT EXAMINED beyond the size limit";

// Sets both fields because they serve different ends: `found` decides the verdict and `findings`
// supplies its text. countInfected is left alone, so rows can pair a named file with a count of
// zero or above. The evidence must hold a scan.
void found(ArchiveEvidence& e) {
  e.scan->coverage.findings = kFoundLine;
  e.scan->coverage.found = {{"C:\\X\\EICAR.COM", "Eicar"}};
}

// The counterpart for a file the scanner passed over: `found` stays empty, which keeps the word at
// kVerdictNotExamined.
void notExamined(ArchiveEvidence& e) {
  e.scan->coverage.findings = kNotExaminedLine;
  e.scan->coverage.notExamined = {{"C:\\X\\BIG.DAT", "beyond the size limit"}};
}

// One row of the table. The last two members have defaults, so a row that expects no unfinished
// text and no voided verdict can stop after `start`.
struct Rule {
  const char* rule;
  // A function and not a value, so the evidence is built when the row runs.
  std::function<ArchiveEvidence()> evidence;
  Action action;
  const char* word;
  const char* start;  // the start of the reason (kQuarantine) or of the why (kLeave)
  const char* unfinished = "";
  bool voided = false;
};

// Applies `change` to `base`.
std::function<ArchiveEvidence()> with(std::function<ArchiveEvidence()> base,
                                      std::function<void(ArchiveEvidence&)> change) {
  // Captures copies, since the returned function outlives the parameters. base() runs anew on each
  // call, so changes do not pile up between rows.
  return [base, change] {
    ArchiveEvidence e = base();
    change(e);
    return e;
  };
}

// The three bases for with(). Unchanged, kArchive and kNotZip are kept, while kCutShort is left
// for its transfer to resume.
const std::function<ArchiveEvidence()> kArchive = cleanArchive;
const std::function<ArchiveEvidence()> kNotZip = [] {
  return cleanUpload(ExaminedAs::kNotAnArchive);
};
const std::function<ArchiveEvidence()> kCutShort = [] {
  return cleanUpload(ExaminedAs::kCutShortArchive);
};

// The `unfinished` text expected where an upload is left because it was not examined; uploads left
// as still being written have none.
constexpr char kLeftAlone[] = "could not be examined";

// Every rule of the verdict, one row each: a row fails when its rule is
// taken out of judgeArchive (scripts/mutate.sh takes each out in turn).
TEST(ArchiveVerdictTest, EveryRule) {
  // Most rows change one thing in a base, so that the rule named is the one that decides; rows
  // with two changes show which of them wins.
  const Rule rules[] = {
      {"clean on positive evidence", kArchive, Action::kKeep, kVerdictClean, ""},
      // The pin, before the test.
      {"changed while its pin was read",
       with(kArchive, [](ArchiveEvidence& e) { e.pinState = PinState::kChangedWhileRead; }),
       Action::kLeave, kLeftUntouched, "it changed while it was read"},
      {"held open for writing",
       with(kArchive, [](ArchiveEvidence& e) { e.pinState = PinState::kHeldForWriting; }),
       Action::kLeave, kLeftUntouched, "another process holds it open for writing"},
      {"within the settling time",
       with(kArchive, [](ArchiveEvidence& e) { e.pinState = PinState::kSettling; }), Action::kLeave,
       kLeftUntouched, "it was modified less than 60 seconds ago"},
      {"no pin, nothing clean",
       with(kArchive,
            [](ArchiveEvidence& e) {
              // The test and the scan are still without fault here, so the missing pin alone turns
              // a kept archive into one left.
              e.pin.reset();
              e.pinState = PinState::kUnreadable;
            }),
       Action::kLeave, kVerdictNotExamined, "its file could not be read", kLeftAlone},
      // The verdict against the pin, once acted on.
      {"changed under the first examination",
       with(kArchive, [](ArchiveEvidence& e) { e.pinNow = PinNow::kChanged; }),
       Action::kExamineAgain, "", "its file or its bytes are not those", "", true},
      {"changed under the second examination",
       with(kArchive,
            [](ArchiveEvidence& e) {
              e.pinNow = PinNow::kChanged;
              // At the limit of 2 the archive is no longer examined again. The row before leaves
              // this field alone and so needs its starting value to be below the limit.
              e.examination = kExaminations;
            }),
       Action::kLeave, kLeftUntouched, "its file or its bytes changed again",
       "changed while it was examined", true},
      {"the same bytes after acting",
       with(kArchive, [](ArchiveEvidence& e) { e.pinNow = PinNow::kSame; }), Action::kKeep,
       kVerdictClean, ""},
      {"gone after acting", with(kArchive, [](ArchiveEvidence& e) { e.pinNow = PinNow::kGone; }),
       Action::kKeep, kVerdictClean, ""},
      // The test.
      {"errors found by the test",
       with(kArchive, [](ArchiveEvidence& e) { e.testProblems = "PKUNZIP: (E01) bad"; }),
       Action::kQuarantine, kVerdictDamaged, "damaged: PKUNZIP: (E01) bad"},
      {"no result from the test",
       with(kArchive, [](ArchiveEvidence& e) { e.testCompleted = false; }), Action::kQuarantine,
       kVerdictNotExamined, "not tested: "},
      // The scan of an intact archive.
      {"no scan report", with(kArchive, [](ArchiveEvidence& e) { e.scan = ScanResult{}; }),
       Action::kQuarantine, kVerdictNotExamined, "not examined: the scanner wrote no report"},
      {"a count and a file found",
       with(kArchive,
            [](ArchiveEvidence& e) {
              // A count above zero skips the shortfall, and the named file supplies both the word
              // and the reason.
              e.scan->countInfected = true;
              found(e);
            }),
       Action::kQuarantine, kVerdictPossiblyInfected, "possible virus: C:\\X\\EICAR.COM"},
      {"a count and no file named",
       with(kArchive, [](ArchiveEvidence& e) { e.scan->countInfected = true; }),
       Action::kQuarantine, kVerdictPossiblyInfected, "possible virus: the scan report says so"},
      {"a count and a file not examined",
       with(kArchive,
            [](ArchiveEvidence& e) {
              // The reason quotes the findings text and so begins with "possible virus:", while
              // the word stays kVerdictNotExamined because no file was found.
              e.scan->countInfected = true;
              notExamined(e);
            }),
       Action::kQuarantine, kVerdictNotExamined, "possible virus: C:\\X\\BIG.DAT"},
      {"a file found and a count of 0", with(kArchive, found), Action::kQuarantine,
       kVerdictPossiblyInfected, "possible virus: C:\\X\\EICAR.COM"},
      {"a file not examined and a count of 0", with(kArchive, notExamined), Action::kQuarantine,
       kVerdictNotExamined, "possible virus: C:\\X\\BIG.DAT"},
      {"a file found beside a shortfall",
       with(kArchive,
            [](ArchiveEvidence& e) {
              found(e);
              // Leaves 3 files extracted of 4 listed. The shortfall is recorded, but the file
              // found still decides the word and the reason.
              e.listedFiles = 4;
            }),
       Action::kQuarantine, kVerdictPossiblyInfected, "possible virus: C:\\X\\EICAR.COM"},
      // Examined in full, or not examined.
      {"work directory not emptied",
       with(kArchive, [](ArchiveEvidence& e) { e.workDirectoryEmpty = false; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the work directory could not be emptied"},
      {"not extracted", with(kArchive, [](ArchiveEvidence& e) { e.extractionRan = false; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the archive was not extracted"},
      {"listing cut short", with(kArchive, [](ArchiveEvidence& e) { e.listingComplete = false; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the archiver's contents listing"},
      {"a link extracted",
       with(kArchive, [](ArchiveEvidence& e) { e.extracted->otherEntries = 1; }),
       Action::kQuarantine, kVerdictNotExamined, "not examined in full: the work directory holds"},
      {"an unreadable directory",
       with(kArchive, [](ArchiveEvidence& e) { e.extracted->readable = false; }),
       Action::kQuarantine, kVerdictNotExamined, "not examined in full: the work directory holds"},
      {"a file missing", with(kArchive, [](ArchiveEvidence& e) { e.extracted->files = 2; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: 2 files extracted of 3 listed files"},
      {"a file cut short", with(kArchive, [](ArchiveEvidence& e) { e.extracted->bytes = 299; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the extracted files hold 299 bytes, the listing 300"},
      {"report cut short",
       with(kArchive, [](ArchiveEvidence& e) { e.scan->coverage.complete = false; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the scan report is missing"},
      {"report without a count of files scanned",
       with(kArchive, [](ArchiveEvidence& e) { e.scan->coverage.filesScanned = -1; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the scan report is missing"},
      {"fewer files scanned than listed",
       with(kArchive, [](ArchiveEvidence& e) { e.scan->coverage.filesScanned = 2; }),
       Action::kQuarantine, kVerdictNotExamined,
       "not examined in full: the scanner examined 2 files of 3"},
      {"more files scanned than listed",
       with(kArchive, [](ArchiveEvidence& e) { e.scan->coverage.filesScanned = 5; }), Action::kKeep,
       kVerdictClean, ""},
      // An upload scanned as it is.
      {"an upload that is no archive, nothing found", kNotZip, Action::kKeep, kVerdictClean, ""},
      {"an upload, a file found", with(kNotZip, found), Action::kQuarantine,
       kVerdictPossiblyInfected, "possible virus: C:\\X\\EICAR.COM"},
      {"an upload, no report", with(kNotZip, [](ArchiveEvidence& e) { e.scan = ScanResult{}; }),
       Action::kLeave, kVerdictNotExamined, "the scanner wrote no report", kLeftAlone},
      {"an upload, never scanned", with(kNotZip, [](ArchiveEvidence& e) { e.scan.reset(); }),
       Action::kLeave, kVerdictNotExamined, "the scanner wrote no report", kLeftAlone},
      {"an upload, a file not examined", with(kNotZip, notExamined), Action::kLeave,
       kVerdictNotExamined, kNotExaminedLine, kLeftAlone},
      {"an upload, report cut short",
       with(kNotZip, [](ArchiveEvidence& e) { e.scan->coverage.complete = false; }), Action::kLeave,
       kVerdictNotExamined, "the scan report is cut short", kLeftAlone},
      {"an upload, no file scanned",
       with(kNotZip, [](ArchiveEvidence& e) { e.scan->coverage.filesScanned = 0; }), Action::kLeave,
       kVerdictNotExamined, "the scanner examined no file", kLeftAlone},
      {"an upload, a count and no file named",
       with(kNotZip, [](ArchiveEvidence& e) { e.scan->countInfected = true; }), Action::kQuarantine,
       kVerdictPossiblyInfected, "possible virus: the scan report says so"},
      {"an upload, no pin",
       with(kNotZip,
            [](ArchiveEvidence& e) {
              // The same rule on the other path: judgeAsItIs also ends in keepIfPinned, so a scan
              // without findings is not enough.
              e.pin.reset();
              e.pinState = PinState::kUnreadable;
            }),
       Action::kLeave, kVerdictNotExamined, "its file could not be read", kLeftAlone},
      {"an upload cut short, nothing found", kCutShort, Action::kLeave, kLeftUntouched,
       "it ends before its end record (PKUNZIP: (E03) cut) and changed less than 60 seconds"},
      {"an upload cut short, a file found", with(kCutShort, found), Action::kQuarantine,
       kVerdictPossiblyInfected, "possible virus: C:\\X\\EICAR.COM"},
      {"an upload cut short, changed under the examination",
       with(kCutShort, [](ArchiveEvidence& e) { e.pinNow = PinNow::kChanged; }),
       Action::kExamineAgain, "", "its file or its bytes are not those", "", true},
  };
  for (const Rule& r : rules) {
    // Adds the rule's name to a failure below, which would otherwise point to the same line for
    // all rows.
    SCOPED_TRACE(r.rule);
    const ArchiveVerdict v = judgeArchive(r.evidence());
    EXPECT_EQ(v.action, r.action);
    // An examination to be repeated has no word yet; its rows give an empty one, which is not
    // compared.
    if (r.action != Action::kExamineAgain) {
      EXPECT_EQ(v.word, r.word);
    }
    // kExamineAgain is read from `why`, like kLeave. For kKeep the expected start is empty, which
    // matches whatever text there is.
    const std::string& text = r.action == Action::kQuarantine ? v.reason : v.why;
    // Compares only the beginning, so a row need not repeat a long message; the full text is
    // printed on failure.
    EXPECT_TRUE(text.starts_with(r.start)) << text;
    EXPECT_EQ(v.unfinished, r.unfinished);
    EXPECT_EQ(v.voided, r.voided);
    if (r.action == Action::kLeave) {
      // Holds leave() to building the reason from its two parts, as in "is still being written and
      // was left for the next run: it changed while it was read".
      EXPECT_EQ(v.reason, v.what + ": " + v.why);
    }
  }
}

// The run-log line of an archive not examined in full names the shortfall.
TEST(ArchiveVerdictTest, AShortfallIsToldApartFromAFinding) {
  ArchiveEvidence e = cleanArchive();
  // One file fewer than the 3 listed, with a report that counts nothing infected, so the shortfall
  // is worked out.
  e.extracted->files = 2;
  EXPECT_EQ(judgeArchive(e).shortfall,
            "2 files extracted of 3 listed files (a full disk or a failed extraction)");
  found(e);
  // Back to 3 of 3, which leaves the file found as the only reason to move the archive; its
  // shortfall must then be empty.
  e.extracted->files = 3;
  EXPECT_EQ(judgeArchive(e).shortfall, "");
}

TEST(ArchiveVerdictTest, TheExitStatus) {
  const auto run = [](std::function<void(RunOutcome&)> change) {
    RunOutcome o;
    // Starts at one archive, because an upload with none processed ends with 2 whatever else its
    // row sets.
    o.archivesProcessed = 1;
    change(o);
    return exitStatus(o);
  };
  // Shared by the rows on a single upload, which call it first and then add their own change.
  const auto upload = [](RunOutcome& o) { o.overOneUpload = true; };
  const struct {
    const char* what;
    int status;
    std::function<void(RunOutcome&)> change;
  } cases[] = {
      {"a night's run, all done", 0, [](RunOutcome&) {}},
      {"a night's run, something left", 2, [](RunOutcome& o) { o.unfinished = true; }},
      {"a night's run moving archives", 0, [](RunOutcome& o) { o.moved = true; }},
      {"a night's run over nothing", 0, [](RunOutcome& o) { o.archivesProcessed = 0; }},
      {"an upload kept", 0, upload},
      {"an upload moved", 1,
       [&](RunOutcome& o) {
         upload(o);
         // The same flag gives 0 in the night's run above: a move shows in the status only for a
         // single upload.
         o.moved = true;
       }},
      {"an upload left untouched", 2,
       [&](RunOutcome& o) {
         upload(o);
         // The word alone leads to 2 here; `unfinished` stays false.
         o.verdict = kLeftUntouched;
       }},
      {"an upload not moved", 2,
       [&](RunOutcome& o) {
         upload(o);
         // `unfinished` is looked at before `moved`, so this row would end with 2 even if the
         // upload had been moved as well.
         o.unfinished = true;
       }},
      {"an upload never reached", 2,
       [&](RunOutcome& o) {
         upload(o);
         // Nothing is marked unfinished, so the count of zero is what keeps this from passing as
         // an upload kept.
         o.archivesProcessed = 0;
       }},
      {"the fatal error report", 255, [](RunOutcome& o) { o.end = RunEnd::kFatalStop; }},
      {"an upload missing or its turn never come", 2,
       [&](RunOutcome& o) {
         upload(o);
         o.end = RunEnd::kFatalStop;
         // Turns the 255 of the row before into 2. The fatal branch reads this flag and not
         // overOneUpload.
         o.uploadNotExamined = true;
       }},
      {"a stop signal", 143,
       [](RunOutcome& o) {
         o.end = RunEnd::kSignal;
         // 128 + 15 = 143. `unfinished` is set as well, to show that the signal is answered first
         // and the 2 does not replace it.
         o.signal = 15;
         o.unfinished = true;
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.change), c.status) << c.what;
}

}  // namespace
}  // namespace zebscan
