// What handing a built-in command to the resident interpreter costs beside
// the command's own work: each command of a run's archive (a recursive
// bare listing of the work directory into a list file, a sort of it, a
// delete of a missing list file) run through a resident zebcmd as the run
// runs it (dos::runProgram with the resident, standard error captured),
// and the same line run by the interpreter's code in this process. The
// difference of the two is the hand-over.
//
//   build-release/bin/handover_bench [--benchmark_min_time=2]
//
// Run it on one CPU (taskset -c N), as the run keeps itself and its
// commands on one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dos/process.h"
#include "platform/dos/resident_program.h"
#include "platform/zebcmd/run_line.h"

namespace {

namespace fs = std::filesystem;

// A drive C: with a work directory of 12 files, as after an extraction,
// the process's working directory its RUZUVI home.
struct Drive {
  std::string root;
  Drive() {
    char pattern[] = "/tmp/zebscan-handover-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root + "/RUZUVI/TEMPDIR/DOCS");
    for (int i = 0; i < 12; ++i) {
      std::ofstream(root + "/RUZUVI/TEMPDIR/" + (i % 4 == 3 ? "DOCS/" : "") + "FILE" +
                    std::to_string(i) + ".TXT")
          << "text";
    }
    setenv("ZEBSCAN_DRIVE_C", root.c_str(), 1);
    fs::current_path(root + "/RUZUVI");
  }
  ~Drive() {
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
  }
};

Drive& drive() {
  static Drive one;
  return one;
}

const std::string& zebcmdPath() {
  static const std::string path = fs::canonical(ZEBSCAN_TOOL_DIR "/zebcmd").string();
  return path;
}

dos::ResidentProgram& resident() {
  static std::unique_ptr<dos::ResidentProgram> one = dos::ResidentProgram::start(zebcmdPath());
  if (!one) std::abort();
  return *one;
}

const char* const kLines[] = {
    "dir/b /a:-d /s \\ruzuvi\\tempdir\\*.* > zeb1.lst",
    "sort /r < zeb1.lst > zeb2.lst",
    "del killfile.lst > nul",
};

void BM_ThroughResident(benchmark::State& state) {
  drive();
  const std::string line = kLines[state.range(0)];
  std::string errors;
  dos::ChildOptions options{dos::ChildErrors::kCapture,
                            [&](std::string_view text) { errors.append(text); },
                            {},
                            &resident()};
  for (auto _ : state) {
    errors.clear();
    const int status = dos::runProgram(
        zebcmdPath(), {"/C", line}, ZEBSCAN_TOOL_DIR, [](std::string_view) {}, options);
    benchmark::DoNotOptimize(status);
  }
  state.SetLabel(line);
}

void BM_InProcess(benchmark::State& state) {
  drive();
  const std::string line = kLines[state.range(0)];
  // The command's messages go away; its redirections replace this
  // process's standard output, put back after each command (a few
  // microseconds, left in the figure).
  const int out = dup(1);
  const int err = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    dup2(null, 1);
    dup2(null, 2);
    benchmark::DoNotOptimize(zebcmd::runLine(line));
    dup2(out, 1);
  }
  dup2(err, 2);
  close(out);
  close(err);
  close(null);
  state.SetLabel(line);
}

BENCHMARK(BM_ThroughResident)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InProcess)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
