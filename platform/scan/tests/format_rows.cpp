#include "platform/scan/tests/format_rows.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scan/tests/report_checks.h"

namespace scan_test {

namespace fs = std::filesystem;

const Environment kBundled = {{"ZEBSCAN_SIGNATURES", bundledSignatures()}};

std::string padding(std::size_t lines) {
  std::ostringstream out;
  for (std::size_t i = 0; i < lines; ++i) {
    out << "line " << i << " of the file: " << i * i % 977 << " quick brown foxes\r\n";
  }
  return out.str();
}

std::string infectedPayload() { return kEicar + "\r\n" + padding(200); }
std::string cleanPayload() { return padding(200); }

std::string missingTool(const std::string& tools) {
  std::istringstream names(tools);
  for (std::string tool; names >> tool;) {
    const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return tool;
  }
  return "";
}

std::string makeFixture(const ScanDrive& drive, const std::string& dirName,
                        const std::string& payload, const std::string& command) {
  const std::string dir = drive.root() + "/fixtures/" + dirName;
  fs::create_directories(dir);
  std::ofstream(dir + "/payload.com", std::ios::binary) << payload;
  const std::string line = "cd '" + dir + "' && O=fixture.out S='" +
                           std::string(ZEBSCAN_SCAN_TESTS_DIR) + "' && export O S && { " + command +
                           "; } >/dev/null 2>&1";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  std::ifstream in(dir + "/fixture.out", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void checkRow(const FormatRow& row, const ScanDrive& drive, const Environment& env,
              const std::string& round) {
  drive.writeWorkFile(std::string("bad-") + row.file,
                      makeFixture(drive, "bad" + round, infectedPayload(), row.command));
  drive.writeWorkFile(
      std::string("twin-") + row.file,
      makeFixture(drive, "twin" + round, cleanPayload(), row.twin ? row.twin : row.command));
  const ScanRun run = runScan(drive, systemCommandLine(), env);
  const std::string report = drive.report();
  EXPECT_EQ(checkReportForm(report), "      1") << report << run.output << run.errors;
  EXPECT_EQ(findings(report),
            std::vector<std::string>{kWork + "bad-" + row.file + "  " + row.verdict})
      << report;
  EXPECT_EQ(lineStartingWith(report, "Files Scanned:"),
            std::string(row.verdict).rfind("FOUND", 0) == 0 ? "Files Scanned:                2"
                                                            : "Files Scanned:                1");
}

}  // namespace scan_test
