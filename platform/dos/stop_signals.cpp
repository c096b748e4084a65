#include "platform/dos/stop_signals.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace dos {
namespace {

volatile std::sig_atomic_t pending = 0;

void noteStop(int signal) {
  if (pending == 0) pending = signal;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int pendingStopSignal() { return pending; }

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
  }
  static char text[24];
  std::snprintf(text, sizeof text, "signal %d", signal);
  return text;
}

}  // namespace dos
