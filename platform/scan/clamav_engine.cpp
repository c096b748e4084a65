#include "platform/scan/clamav_engine.h"

#include <clamav.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scan/engine_choice.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/thread_scratch.h"
#include "platform/scan/trimmed_map.h"

namespace scan {
namespace {

// libclamav reports problems through a message callback; by default it
// writes them to standard error, which would land on the system's
// console. The last error is kept instead, to say why loading or a scan
// failed; per thread, as scans run side by side and libclamav calls back
// on the scanning thread.
std::string& lastLibraryError() {
  thread_local std::string text;
  return text;
}

void keepErrors(enum cl_msg severity, const char* /*fullmsg*/, const char* msg, void* /*ctx*/) {
  if (severity == CL_MSG_ERROR && msg != nullptr) {
    std::string text = msg;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    lastLibraryError() = text;
  }
}

std::string failure(const std::string& what, cl_error_t code) {
  std::string text = what + ": " + cl_strerror(code);
  if (!lastLibraryError().empty()) text += " (" + lastLibraryError() + ")";
  return text;
}

// One scanFile() call, with the scans of what we expand within it; the
// context of libclamav's callbacks.
struct ScanState {
  ScanState(cl_engine* scanning, const cl_scan_options* with, LimitOwner limits,
            LayerInspector inspecting)
      : engine(scanning), options(with), owner(limits), inspector(std::move(inspecting)) {}

  cl_engine* engine;
  const cl_scan_options* options;
  LimitOwner owner;
  LayerInspector inspector;
  std::string foundName;            // the last name libclamav found
  std::optional<FileVerdict> ours;  // our own verdict, once one is not clean
  std::uint64_t base = 0;           // the nesting of the scan in progress
  std::string baseName;             // what the scan in progress is ("" for the file handed over)
  bool inspectsLayers = true;       // false for a scan of the bytes alone (scanBytes)
  // The level, in libclamav's scan in progress, of the container opened
  // here that libclamav is walking too: what it takes out of that one is
  // covered by the members scanned here, and is not inspected again.
  std::optional<std::uint32_t> openedLevel;
};

// libclamav does not always hand back the name of what it found through
// cl_scandesc()'s result (a file beyond the size limit comes back as a
// virus without a name), but it always tells this callback.
void keepFoundName(int /*fd*/, const char* virusName, void* context) {
  if (virusName != nullptr) static_cast<ScanState*>(context)->foundName = virusName;
}

// Called for the file handed over and for every member libclamav takes
// out of it, before libclamav scans it. A verdict of ours that is not
// clean stops the scan as a match (so that libclamav does not keep the
// file as clean in its cache) and is the scan's verdict.
//
// libclamav walks the archives it knows as a second opinion: a signature it
// finds in them counts, its silence does not. What it takes out of a
// container opened here is not inspected again (the members opened here
// were), so that each level is read once by each reader; what it takes out
// of anything else (a document, a program, a format opened only by it) is.
// Its walk goes depth first, so a layer at or above the opened level has
// left that container.
cl_error_t inspectLayer(int /*fd*/, const char* /*type*/, const char** /*ancestors*/,
                        size_t /*parentSize*/, const char* fileName, size_t size, const char* bytes,
                        uint32_t level, uint32_t /*attributes*/, void* context) {
  auto& state = *static_cast<ScanState*>(context);
  if (state.ours) return CL_VIRUS;
  if (!state.inspectsLayers) return CL_CLEAN;
  if (state.openedLevel && level > *state.openedLevel) return CL_CLEAN;
  state.openedLevel.reset();
  const std::uint64_t depth = state.base + level;
  FileVerdict verdict;
  if (state.base > 0 && state.inspector.beyondRecursion(depth)) {
    verdict = FileVerdict::notExamined(
        limitReason("Heuristics.Limits.Exceeded.MaxRecursion", state.owner));
  } else if (bytes != nullptr && size > 0) {
    const std::string name = level == 0 ? state.baseName : fileName != nullptr ? fileName : "";
    Opened opened = Opened::kNothing;
    try {
      verdict = state.inspector.inspect(std::string_view(bytes, size), name, depth, opened);
    } catch (const std::exception& e) {
      verdict = FileVerdict::notExamined(e.what());
    }
    if (opened == Opened::kContainer) state.openedLevel = level;
  }
  if (verdict.outcome == FileVerdict::Outcome::kClean) return CL_CLEAN;
  state.ours = std::move(verdict);
  return CL_VIRUS;
}

// The first bytes of the file open on `fd`, enough to tell a container
// opened here (openedAtStart()).
std::string headOf(int fd) {
  std::string head(kContainerHead, '\0');
  std::size_t have = 0;
  while (have < head.size()) {
    const ssize_t got = pread(fd, head.data() + have, head.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  head.resize(have);
  return head;
}

// Scans a file or a map within the scan of `state`; `head` is its start.
// A container the inspection opens at its start is read by our readers
// alone: libclamav then matches its own bytes but does not walk it again
// (its members are each scanned as files of their own).
cl_error_t scanWithin(ScanState& state, int fd, cl_fmap_t* map, const char* name,
                      std::string_view head) {
  const char* virusName = nullptr;
  unsigned long scanned = 0;
  cl_scan_options options = *state.options;
  if (openedAtStart(head)) options.parse &= ~static_cast<unsigned int>(CL_SCAN_PARSE_ARCHIVE);
  return map != nullptr
             ? cl_scanmap_callback(map, name, &virusName, &scanned, state.engine, &options, &state)
             : cl_scandesc_callback(fd, name, &virusName, &scanned, state.engine, &options, &state);
}

// Scans `bytes` from memory within the scan of `state`; `head` is their
// start, as much as tells a container opened here.
cl_error_t scanMemory(ScanState& state, std::string_view bytes, const char* name,
                      std::string_view head) {
  cl_fmap_t* map = cl_fmap_open_memory(bytes.data(), bytes.size());
  if (map == nullptr) return CL_EMEM;
  const cl_error_t rc = scanWithin(state, -1, map, name, head);
  cl_fmap_close(map);
  return rc;
}

FileVerdict verdictOf(ScanState& state, cl_error_t rc) {
  if (state.ours) return *state.ours;
  if (rc == CL_CLEAN) return FileVerdict::clean();
  if (rc == CL_VIRUS)
    return FileVerdict::found(state.foundName.empty() ? "unnamed" : state.foundName);
  return FileVerdict::notExamined(failure("libclamav", rc));
}

// Scans the `size` bytes of the file open on `fd` through a map of it
// whose pages are dropped as it is read (trimmed_map.h), so that neither
// libclamav's copy of the whole file for the inspection nor the inspection
// itself holds the file in memory. A file that cannot be mapped is scanned
// from its descriptor.
FileVerdict scanMapped(ScanState& state, int fd, std::uint64_t size, const std::string& name) {
  std::string why;
  std::optional<TrimmedMap> view = TrimmedMap::of(fd, size, why);
  if (!view) return verdictOf(state, scanWithin(state, fd, nullptr, name.c_str(), headOf(fd)));
  const std::string_view bytes = view->bytes();
  FileVerdict verdict =
      verdictOf(state, scanMemory(state, bytes, name.c_str(), bytes.substr(0, kContainerHead)));
  if (view->changed() && verdict.outcome != FileVerdict::Outcome::kFound) {
    return FileVerdict::notExamined("changed while being examined");
  }
  return verdict;
}

// Scans what we expanded, one level below the scan in progress.
FileVerdict scanExpansion(ScanState& state, const ExpandedFile& file, const std::string& name,
                          std::uint64_t level) {
  const std::uint64_t base = std::exchange(state.base, level);
  std::string baseName = std::exchange(state.baseName, name);
  const std::optional<std::uint32_t> openedLevel = std::exchange(state.openedLevel, std::nullopt);
  state.foundName.clear();
  FileVerdict verdict;
  if (file.fd() >= 0) {
    verdict = scanMapped(state, file.fd(), file.size(), name);
  } else {
    verdict = verdictOf(state, scanMemory(state, file.memory(), name.c_str(), file.memory()));
  }
  state.base = base;
  state.baseName = std::move(baseName);
  state.openedLevel = openedLevel;
  return verdict;
}

// A file up to this size is read whole into the scanning thread's own
// buffer and scanned from memory. From a descriptor, libclamav maps a fresh
// anonymous region for every file and unmaps it afterwards: with the
// service's threads scanning side by side, each map and unmap waits for the
// others' page faults and flushes every CPU's address translations, which
// cost more than the scan of a small file. Larger files keep the
// descriptor: the buffers stay small, and a large file's scan is long
// beside one map and unmap.
constexpr std::size_t kInMemoryLimit = 1u << 20;

// The whole of the regular file open on `fd` when it is at most
// kInMemoryLimit bytes, read into a buffer kept by this thread; nullopt for
// a larger file, or one whose size changed while it was read.
std::optional<std::string_view> readSmallFile(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > kInMemoryLimit) {
    return std::nullopt;
  }
  thread_local std::vector<char> buffer;
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  // One byte more than the size, so that a file grown since fstat shows.
  if (buffer.size() < size + 1) buffer.resize(size + 1);
  std::size_t have = 0;
  while (have <= size) {
    const ssize_t got = pread(fd, buffer.data() + have, size + 1 - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have != size) return std::nullopt;
  return std::string_view(buffer.data(), size);
}

// Scans the file open on `fd` within `state`: from the thread's buffer when
// it is small, else through a trimmed map of it.
FileVerdict scanOpenFile(ScanState& state, int fd, const std::string& name) {
  lastLibraryError().clear();
  if (const std::optional<std::string_view> bytes = readSmallFile(fd)) {
    return verdictOf(state, scanMemory(state, *bytes, name.c_str(), *bytes));
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    return verdictOf(state, scanWithin(state, fd, nullptr, name.c_str(), headOf(fd)));
  }
  return scanMapped(state, fd, static_cast<std::uint64_t>(info.st_size), name);
}

// The engine's temporary directory while it scans: relative, so that
// each scanning thread's scratch directories go to its own working
// directory (thread_scratch.h) and never to a directory another thread
// makes and removes entries in at the same time.
constexpr char kEachThreadsScratch[] = ".";

std::uint64_t limitInForce(cl_engine* engine, cl_engine_field field) {
  int error = CL_SUCCESS;
  const long long value = cl_engine_get_num(engine, field, &error);
  return error == CL_SUCCESS && value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

void initialiseOnce() {
  static std::once_flag once;
  static cl_error_t result = CL_SUCCESS;
  std::call_once(once, [] {
    cl_set_clcb_msg(keepErrors);
    result = cl_init(CL_INIT_DEFAULT);
  });
  if (result != CL_SUCCESS) throw EngineStartError(failure("libclamav cannot start", result));
}

}  // namespace

cl_engine* ClamavEngine::newEngine(const Settings& settings) {
  initialiseOnce();
  lastLibraryError().clear();
  cl_engine* engine = cl_engine_new();
  if (engine == nullptr) throw EngineStartError("libclamav cannot start: out of memory");
  cl_error_t rc = cl_engine_set_str(engine, CL_ENGINE_TMPDIR, settings.temporaryDirectory.c_str());
  // No cache of clean files: to look a file up, libclamav hashes all of it
  // first, one more read of every file, in pieces of 10 MB of which it
  // keeps a fifth in memory until the scan ends (200 MB for a 1 GB file).
  // A run scans each file once.
  if (rc == CL_SUCCESS) rc = cl_engine_set_num(engine, CL_ENGINE_DISABLE_CACHE, 1);
  static constexpr cl_engine_field kLimitFields[] = {CL_ENGINE_MAX_FILESIZE, CL_ENGINE_MAX_SCANSIZE,
                                                     CL_ENGINE_MAX_RECURSION, CL_ENGINE_MAX_FILES};
  for (std::size_t i = 0; i < settings.limits.size() && rc == CL_SUCCESS; ++i) {
    if (settings.limits[i]) {
      rc = cl_engine_set_num(engine, kLimitFields[i], static_cast<long long>(*settings.limits[i]));
    }
  }
  if (rc != CL_SUCCESS) {
    cl_engine_free(engine);
    throw EngineStartError(failure("libclamav refuses its settings", rc));
  }
  return engine;
}

std::unique_ptr<ClamavEngine> ClamavEngine::finish(cl_engine* engine, std::string signatures,
                                                   unsigned int count, const Settings& settings) {
  cl_error_t rc = cl_engine_compile(engine);
  cl_engine_set_clcb_virus_found(engine, keepFoundName);
  cl_engine_set_clcb_file_inspection(engine, inspectLayer);
  // Loading and compiling unpack into the run's own directory; from here
  // on, before any thread scans with it, every scan works in its thread's
  // scratch below that directory.
  if (rc == CL_SUCCESS) rc = cl_engine_set_str(engine, CL_ENGINE_TMPDIR, kEachThreadsScratch);
  if (rc != CL_SUCCESS) {
    cl_engine_free(engine);
    throw EngineStartError(failure("cannot load signatures from " + signatures, rc));
  }
  // The limits in force, libclamav's defaults included, bound what we expand too.
  InspectionLimits limits;
  limits.maxFileSize = limitInForce(engine, CL_ENGINE_MAX_FILESIZE);
  limits.maxScanSize = limitInForce(engine, CL_ENGINE_MAX_SCANSIZE);
  limits.maxRecursion = limitInForce(engine, CL_ENGINE_MAX_RECURSION);
  limits.maxFiles = limitInForce(engine, CL_ENGINE_MAX_FILES);
  limits.owner = settings.owner;
  return std::unique_ptr<ClamavEngine>(
      new ClamavEngine(engine, std::move(signatures), count, limits, settings));
}

std::unique_ptr<ClamavEngine> ClamavEngine::load(const std::string& signatures,
                                                 const Settings& settings) {
  cl_engine* engine = newEngine(settings);
  unsigned int count = 0;
  const cl_error_t rc = cl_load(signatures.c_str(), engine, &count, CL_DB_STDOPT);
  if (rc != CL_SUCCESS) {
    cl_engine_free(engine);
    throw EngineStartError(failure("cannot load signatures from " + signatures, rc));
  }
  // cl_load() counts allow-list entries too: a database of them alone
  // would load "1 signatures" and find nothing.
  const unsigned int detecting = count == 0 ? 0 : detectingSignatures(signatures);
  if (detecting == 0) {
    cl_engine_free(engine);
    throw EngineStartError("no signatures that detect anything in " + signatures +
                           " (allow-list, ignore or configuration files alone find nothing); "
                           "name a ClamAV database with ZEBSCAN_SIGNATURES, or install Debian's "
                           "clamav-freshclam and run freshclam");
  }
  return finish(engine, signatures, detecting, settings);
}

std::unique_ptr<ClamavEngine> ClamavEngine::inspectOnly(const Settings& settings) {
  // libclamav compiles an engine without signatures and walks files with
  // it as with any other.
  return finish(newEngine(settings), "", 0, settings);
}

ClamavEngine::ClamavEngine(cl_engine* engine, std::string signatures, unsigned int count,
                           const InspectionLimits& limits, const Settings& settings)
    : engine_(engine),
      signatures_(std::move(signatures)),
      count_(count),
      limits_(limits),
      temporaryDirectory_(settings.temporaryDirectory),
      scanElsewhere_(settings.scanElsewhere) {}

ClamavEngine::~ClamavEngine() { cl_engine_free(engine_); }

FileVerdict ClamavEngine::scanFile(int fd, const std::string& name) {
  // The engine's temporary directory is the working directory of the
  // scanning thread: without one of its own, nothing is scanned.
  if (std::string why = enterThreadScratch(temporaryDirectory_); !why.empty()) {
    return FileVerdict::notExamined(std::move(why));
  }
  cl_scan_options options{};
  options.parse = ~0u;  // every file format libclamav knows, archives included
  options.general = CL_SCAN_GENERAL_HEURISTICS;
  options.heuristic = CL_SCAN_HEURISTIC_ENCRYPTED_ARCHIVE | CL_SCAN_HEURISTIC_EXCEEDS_MAX;
  ScanState* current = nullptr;
  ScanState state(
      engine_, &options, limits_.owner,
      LayerInspector(
          limits_, temporaryDirectory_,
          [&current, this](const ExpandedFile& file, const std::string& what, std::uint64_t level) {
            FileVerdict verdict = scanExpansion(*current, file, what, level);
            if (!scanElsewhere_ || verdict.outcome == FileVerdict::Outcome::kFound) {
              return verdict;
            }
            return worseVerdict(scanElsewhere_(file), std::move(verdict));
          }));
  current = &state;
  return scanOpenFile(state, fd, name);
}

FileVerdict ClamavEngine::scanBytes(int fd, const std::string& name) {
  if (std::string why = enterThreadScratch(temporaryDirectory_); !why.empty()) {
    return FileVerdict::notExamined(std::move(why));
  }
  cl_scan_options options{};  // no parser: not even the file's own format is opened
  options.general = CL_SCAN_GENERAL_HEURISTICS;
  options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX;
  ScanState state(engine_, &options, limits_.owner,
                  LayerInspector(limits_, temporaryDirectory_, nullptr));
  state.inspectsLayers = false;
  return scanOpenFile(state, fd, name);
}

std::string ClamavEngine::description() const {
  if (signatures_.empty()) return std::string("libclamav ") + cl_retver() + " inspecting for clamd";
  return std::string("libclamav ") + cl_retver() + " with " + std::to_string(count_) +
         " signatures from " + signatures_;
}

}  // namespace scan
