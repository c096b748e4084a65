// Stop signals: SIGTERM (a systemd stop), SIGINT (Ctrl-C) and SIGHUP (the
// terminal gone) ask a run to stop. They are caught and noted; the run
// looks at the note between its steps and stops in good order, so that no
// file is left half written and the work directory is emptied.
#pragma once

#include <array>
#include <csignal>

namespace dos {

// The signals caught, and so the ones a child must get back at their
// default action before it starts its program.
constexpr std::array<int, 3> caughtStopSignals() { return {SIGTERM, SIGINT, SIGHUP}; }

// Catches the three stop signals from now on (without SA_RESTART, so that a
// wait for the keyboard returns). Children start with the default action
// again.
void catchStopSignals();

// The stop signal that arrived (the first one), or 0.
int pendingStopSignal();

// "SIGTERM", "SIGINT", "SIGHUP", or "signal N".
const char* stopSignalName(int signal);

}  // namespace dos
