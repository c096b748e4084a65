#include "platform/scan/service_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/descriptor_passing.h"

namespace scan {
namespace {

constexpr std::size_t kLongestCommand = 64;
// Beyond these a client is not following the protocol.
constexpr std::size_t kMostUnreadBytes = 4096, kMostWaitingDescriptors = 16;

bool sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits for any of `waiting`; false on a poll failure other than a signal.
bool waitFor(pollfd* waiting, nfds_t count) {
  while (poll(waiting, count, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The connection's bytes and passed descriptors, kept in order until a
// command takes them.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    for (int passed : descriptors_) close(passed);
    close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads what has arrived. False when the client is gone or misbehaves.
  bool receive() {
    char buffer[4096];
    const iovec data{buffer, sizeof buffer};
    std::vector<int> passed;
    const ssize_t n = dos::receiveWithDescriptors(fd_, &data, 1, passed);
    descriptors_.insert(descriptors_.end(), passed.begin(), passed.end());
    if (n <= 0) return false;
    bytes_.append(buffer, static_cast<std::size_t>(n));
    return bytes_.size() < kMostUnreadBytes && descriptors_.size() < kMostWaitingDescriptors;
  }

  // The next command, or false when more bytes are needed.
  bool nextCommand(std::string& command) {
    const std::size_t end = bytes_.find('\0');
    if (end == std::string::npos) return false;
    command = bytes_.substr(0, end);
    bytes_.erase(0, end + 1);
    return true;
  }

  // After FILDES: the one byte that carried the descriptor, and the
  // descriptor. False while it has not arrived.
  bool nextDescriptor(int& passed) {
    if (bytes_.empty() || descriptors_.empty()) return false;
    bytes_.erase(0, 1);
    passed = descriptors_.front();
    descriptors_.pop_front();
    return true;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
  std::string bytes_;
  std::deque<int> descriptors_;
};

// Answers the workers have finished, for the connection's thread to
// send; an eventfd tells it there are some. Shared with the jobs, which
// may outlive the connection when the run ends.
class Finished {
 public:
  Finished() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Finished() {
    if (event_ >= 0) close(event_);
  }
  Finished(const Finished&) = delete;
  Finished& operator=(const Finished&) = delete;

  bool ready() const { return event_ >= 0; }
  int fd() const { return event_; }

  void add(std::string answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
    const std::uint64_t one = 1;
    if (write(event_, &one, sizeof one) < 0) return;  // the counter is already set
  }

  std::vector<std::string> take() {
    std::uint64_t count;
    if (read(event_, &count, sizeof count) < 0) count = 0;  // nothing new signalled
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
  }

 private:
  int event_;
  std::mutex mutex_;
  std::vector<std::string> answers_;
};

std::string scanPassed(ScanEngine& engine, int passed, ScanDepth depth) {
  const std::string subject = "fd[" + std::to_string(passed) + "]: ";
  struct stat st;
  if (fstat(passed, &st) != 0 || !S_ISREG(st.st_mode)) {
    return subject + "not a regular file ERROR";
  }
  FileVerdict verdict;
  try {
    verdict = depth == ScanDepth::kBytesOnly ? engine.scanBytes(passed, subject)
                                             : engine.scanFile(passed, subject);
  } catch (const std::exception& e) {
    verdict = FileVerdict::notExamined(e.what());
  }
  switch (verdict.outcome) {
    case FileVerdict::Outcome::kClean:
      return subject + "OK";
    case FileVerdict::Outcome::kFound:
      return subject + verdict.detail + " FOUND";
    case FileVerdict::Outcome::kNotExamined:
      break;
  }
  return subject + verdict.detail + " ERROR";
}

class SessionServer {
 public:
  SessionServer(ScanEngine& engine, WorkerPool& workers, int client, int lifeline)
      : engine_(engine), workers_(workers), connection_(client), lifeline_(lifeline) {}

  bool serve() {
    if (!finished_->ready()) return true;  // no eventfd to spare: the client is dropped
    for (;;) {
      const Step step = takeCommands();
      if (step != Step::kGoOn) return finish(step);
      // The connection is not read while the most files are in flight.
      pollfd waiting[3] = {
          {lifeline_, POLLIN, 0},
          {finished_->fd(), POLLIN, 0},
          {connection_.fd(), static_cast<short>(inFlight_ < kMostInFlight ? POLLIN : 0), 0}};
      if (!waitFor(waiting, 3)) return finish(Step::kDrop);
      if (waiting[0].revents != 0) return false;  // the run has ended
      if (waiting[1].revents != 0 && !sendFinished()) return finish(Step::kDrop);
      if (waiting[2].revents != 0 && !connection_.receive()) return finish(Step::kDrop);
    }
  }

 private:
  enum class Step {
    kGoOn,  // more to read
    kEnd,   // END, or the one command outside a session answered
    kDrop,  // the client is gone or misbehaves
  };

  Step takeCommands() {
    std::string command;
    for (;;) {
      if (awaitingDescriptor_) {
        int passed;
        if (inFlight_ >= kMostInFlight || !connection_.nextDescriptor(passed)) return Step::kGoOn;
        awaitingDescriptor_ = false;
        startScan(++id_, passed, awaitedDepth_);
        if (!session_) return Step::kEnd;
        continue;
      }
      if (!connection_.nextCommand(command)) return Step::kGoOn;
      if (command.size() > kLongestCommand) return Step::kDrop;
      std::string answer;
      if (command == "zIDSESSION") {
        session_ = true;
        continue;
      } else if (command == "zEND") {
        return Step::kEnd;
      } else if (command == "zFILDES" || command == "zRAWFILDES") {
        // RAWFILDES, a command of the service's own: the bytes alone.
        awaitingDescriptor_ = true;
        awaitedDepth_ = command == "zRAWFILDES" ? ScanDepth::kBytesOnly : ScanDepth::kWhole;
        continue;
      } else if (command == "zVERSION") {
        answer = engine_.description();
      } else if (command == "zPING") {
        answer = "PONG";
      } else {
        answer = "UNKNOWN COMMAND";
        session_ = false;
      }
      ++id_;
      if (!sendAll(connection_.fd(), numbered(id_) + answer + '\0')) return Step::kDrop;
      if (!session_) return Step::kEnd;
    }
  }

  std::string numbered(int id) const { return session_ ? std::to_string(id) + ": " : ""; }

  void startScan(int id, int passed, ScanDepth depth) {
    ++inFlight_;
    workers_.submit(
        [&engine = engine_, finished = finished_, prefix = numbered(id), passed, depth] {
          std::string answer = prefix + scanPassed(engine, passed, depth);
          close(passed);
          finished->add(answer + '\0');
        });
  }

  // Sends the answers finished so far; false when the client is gone.
  bool sendFinished() {
    for (const std::string& answer : finished_->take()) {
      --inFlight_;
      if (listening_ && !sendAll(connection_.fd(), answer)) listening_ = false;
    }
    return listening_;
  }

  // Waits for every scan of the connection, sending the answers unless
  // the client is dropped. False when the run ends meanwhile.
  bool finish(Step step) {
    if (step == Step::kDrop) listening_ = false;
    while (inFlight_ > 0) {
      pollfd waiting[2] = {{lifeline_, POLLIN, 0}, {finished_->fd(), POLLIN, 0}};
      if (!waitFor(waiting, 2) || waiting[0].revents != 0) return false;
      if (waiting[1].revents != 0) sendFinished();
    }
    return true;
  }

  ScanEngine& engine_;
  WorkerPool& workers_;
  Connection connection_;
  int lifeline_;
  std::shared_ptr<Finished> finished_ = std::make_shared<Finished>();
  bool session_ = false;
  bool awaitingDescriptor_ = false;  // a FILDES taken, its descriptor not yet
  ScanDepth awaitedDepth_ = ScanDepth::kWhole;
  bool listening_ = true;  // the client still takes answers
  int id_ = 0;
  std::size_t inFlight_ = 0;
};

}  // namespace

bool serveSession(ScanEngine& engine, WorkerPool& workers, int client, int lifeline) {
  return SessionServer(engine, workers, client, lifeline).serve();
}

}  // namespace scan
