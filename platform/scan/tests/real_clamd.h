// A real clamd (Debian clamav-daemon) started by a test: the bundled
// signatures, a unix socket and a loopback TCP port, all in a directory
// of the test's own; stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace scan_test {

inline constexpr char kClamdProgram[] = "/usr/sbin/clamd";

// The message for a test skipped because clamd is not installed.
inline constexpr char kNoClamd[] =
    "clamd is not installed: apt-get install clamav-daemon (scripts/install-deps.sh does)";

class RealClamd {
 public:
  static bool installed();

  // Starts clamd in `directory` (made if missing) with
  // StreamMaxLength `streamMaxLength`, and waits until it answers.
  // With `alerts` it reports what it cannot examine (AlertExceedsMax,
  // AlertEncryptedArchive); without, it has Debian's defaults for them.
  // Throws std::runtime_error with its log when it does not start.
  RealClamd(const std::string& directory, const std::string& streamMaxLength, bool alerts = true);
  ~RealClamd();
  RealClamd(const RealClamd&) = delete;
  RealClamd& operator=(const RealClamd&) = delete;

  const std::string& socketPath() const { return socket_; }
  std::string confPath() const { return directory_ + "/clamd.conf"; }
  pid_t pid() const { return pid_; }
  std::string tcpAddress() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string directory_;
  std::string socket_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A unix socket path in `directory` that nothing listens on, and a
// loopback port that refuses connections.
std::string deadSocket(const std::string& directory);
std::string deadPort();

}  // namespace scan_test
