#include "src/report/run_summary.h"

#include <string>

#include "platform/dos/clock.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"

namespace zebscan {
namespace {

const std::string kSquareRule(78, static_cast<char>(254));
const std::string kDashRule(61, '-');

std::string movedLine(const RunState& s) {
  return "Possible Bad or Infected Files:" + consoleNumber(s.movedCount);
}

}  // namespace

void writeRunTrailer(Run& run) {
  run.step([&] {
    run.writeLogLine({"ZEBScan finished on ", dos::timeOfDay(), " on ", dos::dateText(), " ---"});
  });
}

void writeRunSummary(Run& run) {
  const RunState& s = run.state;
  run.step([&] { run.writeLogLine({" "}); });
  run.step([&] {
    run.writeLogLine(
        {"ZEBScan run on ", dos::dateText(), " Start:", s.startTime, " End:", dos::timeOfDay()});
  });
  run.step([&] { run.writeLogLine({s.usageBefore, " (Before)"}); });
  run.step([&] { run.writeLogLine({s.usageAfter, " (After)"}); });
  run.step([&] { run.writeLogLine({movedLine(s)}); });
  run.step([&] { run.writeLogLine({std::string(76, '_')}); });
  syncIfOpen(run.runLog);
  run.step([&] { closeFile(run.runLog); });
}

void writeSummaryReport(Run& run) {
  const RunState& s = run.state;
  std::unique_ptr<dos::File> report;
  auto writeLine = [&](const std::string& text) { openedFile(report).write(text + "\r\n"); };
  run.step([&] { report = dos::File::open(home::kSummaryReport, dos::OpenMode::kOutput); });
  run.step([&] { writeLine(kSquareRule); });
  run.step([&] {
    writeLine("ZEBScan run on " + dos::dateText() + " Start:" + s.startTime +
              " End:" + dos::timeOfDay());
  });
  run.step([&] { writeLine(kDashRule); });
  run.step([&] { writeLine(s.usageBefore + " (Before)"); });
  run.step([&] { writeLine(s.usageAfter + " (After)"); });
  run.step([&] { writeLine(movedLine(s)); });
  run.step([&] { writeLine(kSquareRule); });
  syncIfOpen(report);
  run.step([&] { closeFile(report); });
}

void showRunSummary(Run& run) {
  const RunState& s = run.state;
  run.step([&] { clearRows(layout::kMessageRow, layout::kSummaryRows); });
  run.step([&] { moveTo(layout::kMessageLine); });
  run.step([&] { printLine({kSquareRule}); });
  run.step([&] {
    printLine(
        {"ZEBScan run on ", dos::dateText(), " Start:", s.startTime, " End:", dos::timeOfDay()});
  });
  run.step([&] { printLine({kDashRule}); });
  run.step([&] { printLine({s.usageBefore, " (Before)"}); });
  run.step([&] { printLine({s.usageAfter, " (After)"}); });
  run.step([&] { printLine({"Possible Bad or Infected Files:", consoleNumber(s.movedCount)}); });
  run.step([&] { printLine({kSquareRule}); });
}

}  // namespace zebscan
