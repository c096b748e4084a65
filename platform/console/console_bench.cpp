// What the console costs per archive, and in its worst case (a scroll that
// redraws every row), drawn live as UTF-8 to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"

namespace {

using console::Console;
using console::Drawing;

void clearRows(Console& screen, int first, int count) {
  screen.moveTo(first, 1);
  for (int i = 0; i < count; ++i) {
    screen.printItem(std::string(79, ' '));
    screen.lineEnd();
  }
}

struct NullTerminal {
  std::FILE* file = std::fopen("/dev/null", "w");
  ~NullTerminal() { std::fclose(file); }
};

// The screen traffic of one intact, clean archive with four entries: the
// panel counter, the blanked message area, the stage lines, and a flush
// before each of the eight child programs.
void BM_ArchiveIteration(benchmark::State& state) {
  NullTerminal out;
  Console screen(out.file, nullptr, Drawing::kLiveUtf8);
  int archiveNo = 0;
  for (auto _ : state) {
    screen.moveTo(2, 73);
    std::string number = " ";  // the console number format
    number += std::to_string(++archiveNo % 1000);
    number += ' ';
    screen.printItem(number);
    screen.printItem(" ");
    clearRows(screen, 11, 4);
    clearRows(screen, 10, 1);
    screen.moveTo(10, 1);
    screen.printItem("ZEBScan is checking ");
    screen.printItem("ARCHIVE.ZIP");
    screen.printItem(" for ZIP errors..");
    screen.flush();
    clearRows(screen, 10, 2);
    screen.moveTo(10, 1);
    screen.printItem("Reading Contents of ARCHIVE.ZIP");
    screen.flush();
    screen.moveTo(11, 1);
    screen.printItem("Unzipping File to Work Directory");
    screen.flush();
    for (int entry = 0; entry < 4; ++entry) clearRows(screen, 11, 1);
    screen.flush();
    clearRows(screen, 11, 8);
    screen.moveTo(11, 1);
    screen.printItem("Cleaning Up Temp Work Area..");
    for (int pass = 0; pass < 4; ++pass) {
      screen.moveTo(12, 1);
      screen.flush();
    }
    clearRows(screen, 10, 7);
  }
}
BENCHMARK(BM_ArchiveIteration);

// A flush with nothing changed: the cost of calling it before every child.
void BM_FlushUnchanged(benchmark::State& state) {
  NullTerminal out;
  Console screen(out.file, nullptr, Drawing::kLiveUtf8);
  screen.printItem("steady");
  screen.flush();
  for (auto _ : state) screen.flush();
}
BENCHMARK(BM_FlushUnchanged);

// A full screen of shade and block rows scrolled by one row: every row
// redrawn.
void BM_ScrollRedraw(benchmark::State& state) {
  NullTerminal out;
  Console screen(out.file, nullptr, Drawing::kLiveUtf8);
  for (int row = 1; row <= console::kRows; ++row) {
    screen.moveTo(row, 1);
    screen.printItem(std::string(row % 2 ? 80 : 40, static_cast<char>(0xb0 + row)));
  }
  screen.flush();
  bool odd = false;
  for (auto _ : state) {
    // Rows alternate, so every row differs from the one below it.
    odd = !odd;
    screen.moveTo(console::kRows, 1);
    screen.printItem(std::string(80, static_cast<char>(odd ? 0xdb : 0xb1)));
    screen.lineEnd();
    screen.flush();
  }
}
BENCHMARK(BM_ScrollRedraw);

// The final screen written as text, full of UTF-8 glyphs.
void BM_Dump(benchmark::State& state) {
  Console screen(nullptr, nullptr, Drawing::kFinalDump);
  for (int row = 1; row <= console::kRows; ++row) {
    screen.moveTo(row, 1);
    screen.printItem(std::string(80, static_cast<char>(0xc4)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(screen.dump());
}
BENCHMARK(BM_Dump);

}  // namespace

BENCHMARK_MAIN();
