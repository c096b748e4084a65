#include "src/run/run.h"

#include <cstdio>

#include "platform/dos/event_file.h"
#include "platform/dos/stop_signals.h"
#include "src/run/diagnostics.h"
#include "src/run/screen.h"
#include "src/run/text_end.h"

namespace zebscan {
namespace {

const std::string kBlanks79(79, ' ');

}  // namespace

std::string stepAddress(const std::source_location& where) {
  // The segment names the source file, the offset its line.
  unsigned segment = 0;
  for (const char* c = where.file_name(); *c != '\0'; ++c) {
    segment = (segment * 31 + static_cast<unsigned char>(*c)) & 0xFFFF;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, where.line() & 0xFFFF);
  return text;
}

void Run::step(const std::function<void()>& body, std::source_location where) {
  step(body, Diagnose::kYes, where);
}

void Run::step(const std::function<void()>& body, Diagnose diagnose, std::source_location where) {
  // A stop asked for by a signal takes effect between steps, never inside
  // one, so that no file is left half written.
  if (const int signal = dos::pendingStopSignal(); signal != 0) throw StopRequest{signal};
  try {
    body();
  } catch (const RunError& error) {
    const Trap trap = state.activeTrap;
    if (trap == Trap::kNone) {
      throw FatalStop{error.code(), stepAddress(where), error.code(), error.detail()};
    }
    if (trap == Trap::kSilent) return;
    // While the trap works no trap is in force: its own failure is fatal.
    state.activeTrap = Trap::kNone;
    try {
      generalTrap(error.code());
    } catch (const RunError& trapError) {
      throw FatalStop{trapError.code(), stepAddress(where), error.code(), error.detail()};
    }
    if (diagnose == Diagnose::kYes) tellOperator(error, where);
    state.activeTrap = trap;
  }
}

void Run::tellOperator(const RunError& error, const std::source_location& where) const {
  std::string line =
      "error " + std::to_string(error.code()) + " (" + dos::errorMessage(error.code()) + ")";
  if (!state.archiveName.empty()) line += " with " + state.archiveName;
  line += ": ";
  line += error.detail().empty() ? "a step at " + stepAddress(where) + " failed" : error.detail();
  diagnostics().say(line);
  diagnostics().noteError(line, causeOf(error.code()));
}

bool Run::atEnd(const std::unique_ptr<dos::File>& file, std::source_location where) {
  bool ended = true;
  step([&] { ended = atEndOfText(openedFile(file)); }, where);
  return ended;
}

void Run::writeLogLine(std::initializer_list<std::string_view> items) {
  dos::File& log = openedFile(runLog);
  for (std::string_view item : items) log.write(item);
  log.write("\r\n");
}

void Run::generalTrap(int code) {
  writeLogLine({"*** An error occured with the above file:", consoleNumber(code)});
  moveTo(layout::kErrorLine);
  printItems({kBlanks79, kBlanks79});
  moveTo(layout::kErrorLine);
  printItems({" ** An Error Occured with ", state.entryName, " in ", state.archiveName, " :"});
  printLine({consoleNumber(code)});
  printItems({state.lastErrorText});
  state.lastErrorText = " ** An Error Occured with " + state.entryName + " in " +
                        state.archiveName + " :" + " " + std::to_string(code);
}

dos::File& openedFile(const std::unique_ptr<dos::File>& file) {
  if (!file || !file->isOpen()) {
    throw RunError(dos::kBadFileNameOrNumber, "the file is not open, as its opening failed");
  }
  return *file;
}

void closeFile(std::unique_ptr<dos::File>& file) {
  if (file) file->close();
}

void syncIfOpen(const std::unique_ptr<dos::File>& file) {
  if (file && file->isOpen()) file->sync();
}

void syncMoveRecords(Run& run) {
  syncIfOpen(run.runLog);
  if (run.unsyncedEvents.empty()) return;
  dos::syncEventFile(run.unsyncedEvents);
  run.unsyncedEvents.clear();
}

}  // namespace zebscan
