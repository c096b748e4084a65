// One scan-service program (scan_service.h) started for a run: its
// private directory (mode 0700, on a memory-backed file system when one is
// at hand: private_directory.h), and the lifeline it follows. The program ends when this
// object is destroyed, and also when this process dies in any way: it
// watches a socket whose other end only this process holds.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace scan {

class ServiceProcess {
 public:
  // Starts `scan-service LIFELINE DIR` with `extra` arguments after those,
  // and waits until it is ready. On failure returns nullptr with `reason`
  // saying why in one line.
  static std::unique_ptr<ServiceProcess> start(const std::vector<std::string>& extra,
                                               std::string& reason);
  // The same in two halves, so that the caller works while the signatures
  // load: launch() starts the program (nullptr with `reason` when it
  // cannot), awaitReady() waits for its READY line (false with `reason`
  // when another line or none came).
  static std::unique_ptr<ServiceProcess> launch(const std::vector<std::string>& extra,
                                                std::string& reason);
  bool awaitReady(std::string& reason);

  // Ends the program: at once when it never said READY (it reads its
  // lifeline only once loaded), else when it sees its lifeline close.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::string socketPath() const { return directory_ + "/engine.sock"; }
  // What its READY line said: the signatures loaded and when their
  // database was made (0 when unknown).
  long signatures() const { return signatures_; }
  std::time_t databaseTime() const { return databaseTime_; }

 private:
  ServiceProcess() = default;

  pid_t pid_ = -1;
  int lifeline_ = -1;  // this end held here; the service ends when it closes
  bool ready_ = false;
  std::string program_;
  std::string directory_;
  long signatures_ = -1;
  std::time_t databaseTime_ = 0;
};

}  // namespace scan
