#include "platform/scan/tests/real_clamd.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/scan/tests/scan_e2e_test_support.h"

extern char** environ;

namespace scan_test {
namespace {

namespace fs = std::filesystem;

// A loopback port free a moment ago.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool answersPing(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  bool pong = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, "zPING", 6) == 6) {
    char reply[16] = {};
    pong = read(fd, reply, sizeof reply - 1) > 0 && std::strncmp(reply, "PONG", 4) == 0;
  }
  close(fd);
  return pong;
}

}  // namespace

bool RealClamd::installed() { return access(kClamdProgram, X_OK) == 0; }

RealClamd::RealClamd(const std::string& directory, const std::string& streamMaxLength, bool alerts)
    : directory_(directory), socket_(directory + "/clamd.sock"), port_(freePort()) {
  fs::create_directories(directory_ + "/db");
  fs::create_directories(directory_ + "/tmp");
  fs::copy_file(bundledSignatures() + "/zebscan-test.ndb", directory_ + "/db/zebscan-test.ndb",
                fs::copy_options::overwrite_existing);
  const std::string conf = directory_ + "/clamd.conf";
  std::ofstream(conf) << "Foreground yes\n"
                      << "LocalSocket " << socket_ << "\n"
                      << "TCPSocket " << port_ << "\n"
                      << "TCPAddr 127.0.0.1\n"
                      << "DatabaseDirectory " << directory_ << "/db\n"
                      << "TemporaryDirectory " << directory_ << "/tmp\n"
                      << "LogFile " << directory_ << "/clamd.log\n"
                      << (alerts ? "AlertEncryptedArchive yes\nAlertExceedsMax yes\n" : "")
                      << "StreamMaxLength " << streamMaxLength << "\n";
  std::string program = kClamdProgram, config = "--config-file=" + conf;
  char* argv[] = {program.data(), config.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start clamd: " + std::string(strerror(rc)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answersPing(socket_)) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      std::ifstream log(directory_ + "/clamd.log");
      pid_ = -1;
      throw std::runtime_error("clamd did not start: " +
                               std::string(std::istreambuf_iterator<char>(log), {}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

RealClamd::~RealClamd() {
  if (pid_ > 0) {
    kill(pid_, SIGCONT);  // a test may have stopped it
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

std::string deadSocket(const std::string& directory) { return directory + "/nobody.sock"; }

std::string deadPort() { return "127.0.0.1:" + std::to_string(freePort()); }

}  // namespace scan_test
