#include "platform/scan/scan_service.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/scan/clamd_address.h"
#include "platform/scan/clamd_conf.h"
#include "platform/scan/clamd_expansion.h"
#include "platform/scan/database_time.h"
#include "platform/scan/engine_choice.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/scan_engine.h"
#include "platform/scan/service_session.h"
#include "platform/scan/worker_pool.h"

namespace scan {
namespace {

constexpr std::size_t kMostWorkers = 8;

void sendLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) return;  // the run is gone
}

int listenAt(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "socket path too long: " + path;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// `addresses` with every relative socket path made absolute from the
// service's working directory: the workers that hand clamd what they
// expand each work in a scratch directory of their own (thread_scratch.h).
// Throws EngineStartError for a path that no longer fits a socket address.
std::vector<ClamdAddress> fromServiceDirectory(std::vector<ClamdAddress> addresses) {
  for (ClamdAddress& address : addresses) {
    if (address.kind != ClamdAddress::Kind::kUnixSocket || address.path.front() == '/') continue;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(address.path, ec);
    if (ec) throw EngineStartError("cannot resolve the clamd socket " + address.path);
    address = parseClamdAddress(absolute.string());
  }
  return addresses;
}

// The engine that inspects for the clamd servers `list` names, with their limits.
std::unique_ptr<ClamavEngine> inspectionEngine(const std::string& temporary,
                                               const std::string& list) {
  const std::vector<ClamdAddress> addresses = parseClamdList(list);
  const std::vector<ClamdAddress> fromWorkers = fromServiceDirectory(addresses);
  const int timeout = scanTimeoutSeconds();
  ClamavEngine::Settings settings;
  settings.temporaryDirectory = temporary;
  settings.owner = LimitOwner::kClamd;
  if (const std::optional<ClamdConf> conf = confDescribingAny(addresses)) {
    settings.limits = {conf->largestFile(), conf->maxScanSize, conf->maxRecursion, conf->maxFiles};
  }
  settings.scanElsewhere = [fromWorkers, timeout](const ExpandedFile& file) {
    return scanExpansionWithClamd(fromWorkers, timeout, file);
  };
  return ClamavEngine::inspectOnly(settings);
}

}  // namespace

int serveScans(int lifeline, const std::string& directory, const std::string& inspectFor) {
  signal(SIGPIPE, SIG_IGN);
  struct Cleanup {
    std::string directory;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(directory, ec);
    }
  } cleanup{directory};

  const std::string temporary = directory + "/tmp";
  if (mkdir(temporary.c_str(), 0700) != 0) {
    sendLine(lifeline, "FAILED cannot make " + temporary + ": " + std::strerror(errno));
    return 1;
  }
  // libclamav's own helpers read TMPDIR too.
  setenv("TMPDIR", temporary.c_str(), 1);
  std::unique_ptr<ClamavEngine> engine;
  std::string signatures;
  try {
    engine = inspectFor.empty() ? loadEngine(temporary, signatures)
                                : inspectionEngine(temporary, inspectFor);
  } catch (const EngineStartError& e) {
    sendLine(lifeline, std::string("FAILED ") + e.what());
    return 1;
  }
  std::string error;
  const int listener = listenAt(directory + "/engine.sock", error);
  if (listener < 0) {
    sendLine(lifeline, "FAILED " + error);
    return 1;
  }
  // Files of one session are scanned side by side, on the CPUs this
  // process may use; libclamav's compiled engine takes concurrent scans,
  // each worker's temporary files in a scratch directory of its own below
  // `temporary`.
  WorkerPool workers(usableCpus(kMostWorkers));
  sendLine(lifeline, "READY " + std::to_string(engine->signatureCount()) + " " +
                         std::to_string(signatures.empty() ? 0 : databaseTime(signatures)));
  for (;;) {
    pollfd waiting[2] = {{listener, POLLIN, 0}, {lifeline, POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waiting[1].revents != 0) break;  // the run has ended: nothing else is ever sent
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0 && !serveSession(*engine, workers, client, lifeline)) break;
  }
  close(listener);
  // The engine is not freed: the process ends now, and the run waits for
  // that. cl_engine_free() walks every signature, a third of a second with
  // 1.5 million; the end of the process gives the memory back at once.
  static_cast<void>(engine.release());
  return 0;
}

}  // namespace scan
