// How the console's screen reaches its output: drawn live on a terminal, or
// written once as the final screen. Internal to the console library.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/console/console.h"

namespace console {

class Display {
 public:
  virtual ~Display() = default;

  // Brings the output up to date with `screen` and `cursor` and flushes it.
  virtual void show(const Screen& screen, const Cursor& cursor) = 0;
  // Sends the bell character.
  virtual void bell() = 0;
  // What the output shows is no longer known (the terminal itself echoed
  // typed input): the next show() draws every cell.
  virtual void forget() = 0;
  // The console's output ends with `screen` and `cursor` as they are.
  virtual void finish(const Screen& screen, const Cursor& cursor) = 0;
  // Whether show() draws anything.
  virtual bool live() const = 0;
};

// The display for `out` as `drawing` asks; Drawing::kDetect looks at
// whether `out` is a terminal and at the locale's codeset.
std::unique_ptr<Display> makeDisplay(std::FILE* out, Drawing drawing);

// Whether `file` is open on a terminal.
bool isTerminal(std::FILE* file);

// Whether the locale named by the environment (LC_ALL, LC_CTYPE, LANG)
// uses UTF-8. Leaves the process's own locale alone.
bool localeUsesUtf8();

}  // namespace console
