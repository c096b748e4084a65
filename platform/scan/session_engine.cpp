#include "platform/scan/session_engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/scan/engine_limits.h"

namespace scan {
namespace {

// Files outstanding at most on a session that takes descriptors: enough
// to keep the scan service's workers busy, a few descriptors only.
constexpr std::size_t kWindow = 16;

constexpr std::string_view kFound = " FOUND", kError = " ERROR";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The name of what was scanned: "fd[5]: " for a passed descriptor,
// "stream: " for streamed bytes; an error answer may have neither.
std::string_view withoutSubject(std::string_view answer) {
  if (answer.substr(0, 8) == "stream: ") return answer.substr(8);
  if (answer.substr(0, 3) == "fd[") {
    const std::size_t end = answer.find("]: ");
    if (end != std::string_view::npos) return answer.substr(end + 3);
  }
  return answer;
}

}  // namespace

FileVerdict verdictFromAnswer(SessionEngine::Peer peer, std::string_view answer) {
  const bool service = peer != SessionEngine::Peer::kClamd;
  const std::string_view result = withoutSubject(answer);
  if (result == "OK") return FileVerdict::clean();
  if (endsWith(result, kFound) && result.size() > kFound.size() &&
      result.find(' ') == result.size() - kFound.size()) {
    const std::string_view name = result.substr(0, result.size() - kFound.size());
    std::string limit =
        limitReason(name, peer == SessionEngine::Peer::kService ? LimitOwner::kInRunEngine
                                                                : LimitOwner::kClamd);
    if (!limit.empty()) return FileVerdict::notExamined(std::move(limit));
    return FileVerdict::found(std::string(name));
  }
  if (service) {
    if (endsWith(result, kError) && result.size() > kError.size()) {
      return FileVerdict::notExamined(std::string(result.substr(0, result.size() - kError.size())));
    }
    throw EngineLost("the scan service answered " + std::string(answer.substr(0, 200)));
  }
  return FileVerdict::notExamined("clamd: " + std::string(answer));
}

std::unique_ptr<SessionEngine> SessionEngine::connect(Peer peer,
                                                      std::vector<ClamdAddress> addresses,
                                                      int timeoutSeconds) {
  std::unique_ptr<SessionEngine> engine(
      new SessionEngine(peer, std::move(addresses), timeoutSeconds));
  std::string why;
  if (!engine->openFrom(0, why)) throw EngineStartError(why);
  engine->description_ = engine->session_->version();
  if (peer == Peer::kClamd) {
    engine->description_ += " (" + describeClamdAddress(engine->session_->address()) + ")";
  }
  return engine;
}

SessionEngine::SessionEngine(Peer peer, std::vector<ClamdAddress> addresses, int timeoutSeconds)
    : peer_(peer), addresses_(std::move(addresses)), timeoutSeconds_(timeoutSeconds) {}

bool SessionEngine::openFrom(std::size_t first, std::string& why) {
  const char* what = peer_ == Peer::kClamd ? "clamd at " : "the scan service at ";
  why.clear();
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    const std::size_t at = (first + i) % addresses_.size();
    std::string error;
    session_ = ClamdSession::open(addresses_[at], timeoutSeconds_, error);
    if (session_) {
      current_ = at;
      return true;
    }
    why += (why.empty() ? "cannot reach " : "; cannot reach ") + std::string(what) +
           addressText(addresses_[at]) + ": " + error;
  }
  return false;
}

FileVerdict SessionEngine::scanFile(int fd, const std::string& /*name*/) {
  submit(0, fd);
  return next().verdict;
}

FileVerdict SessionEngine::scanBytes(int fd, const std::string& /*name*/) {
  submit(0, fd, ScanDepth::kBytesOnly);
  return next().verdict;
}

std::size_t SessionEngine::window() const {
  return addresses_[current_].kind == ClamdAddress::Kind::kUnixSocket ? kWindow : 1;
}

void SessionEngine::submit(std::size_t tag, int fd, ScanDepth depth) {
  waiting_.push_back({tag, fd, peer_ == Peer::kClamd ? ScanDepth::kWhole : depth});
  fill();
}

void SessionEngine::broken(const std::string& why) {
  const std::size_t attempts = std::max<std::size_t>(2, addresses_.size());
  const std::string lost = (peer_ == Peer::kClamd ? "clamd at " : "the scan service at ") +
                           addressText(session_->address()) + ": " + why;
  session_.reset();
  reopenFrom_ = current_ + 1;
  for (Waiting& file : waiting_) {
    if (file.id == 0) continue;
    file.id = 0;
    if (++file.tries >= attempts) throw EngineLost(lost);
  }
}

void SessionEngine::fill() {
  for (;;) {
    std::string why;
    if (!session_ && !openFrom(reopenFrom_, why)) throw EngineLost(why);
    const std::size_t most = session_->streams() ? 1 : kWindow;
    std::size_t sent = 0;
    bool broke = false;
    for (std::size_t i = 0; i < waiting_.size() && !broke; ++i) {
      Waiting& file = waiting_[i];
      if (file.id == 0 && sent < most) {
        ClamdSession::Answer problem;
        file.id = session_->submit(file.fd, file.depth, problem);
        if (file.id == 0 && problem.outcome == ClamdSession::Outcome::kUnreadableFile) {
          // Not the engine's fault: that file is not examined, and the
          // others go on a new session from the same address.
          ready_.push_back({file.tag, FileVerdict::notExamined(problem.text)});
          waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
          session_.reset();
          reopenFrom_ = current_;
          for (Waiting& other : waiting_) other.id = 0;
          broke = true;
          continue;
        }
        if (file.id == 0) {
          file.id = -1;  // it was being sent on the session that broke: one try
          broken(problem.text);
          broke = true;
          continue;
        }
      }
      if (file.id != 0) ++sent;
    }
    if (!broke) return;
  }
}

SessionEngine::Result SessionEngine::next() {
  for (;;) {
    if (!ready_.empty()) {
      Result result = std::move(ready_.front());
      ready_.pop_front();
      return result;
    }
    if (waiting_.empty()) throw std::logic_error("no file outstanding");
    fill();
    if (!ready_.empty()) continue;
    const ClamdSession::Answer answer = session_->receive();
    if (answer.outcome != ClamdSession::Outcome::kAnswered) {
      broken(answer.text);
      continue;
    }
    // The session only returns answers to commands it sent.
    auto file = std::find_if(waiting_.begin(), waiting_.end(),
                             [&](const Waiting& w) { return w.id == answer.id; });
    if (file == waiting_.end()) {
      broken("answer out of session: " + std::to_string(answer.id));
      continue;
    }
    Result result{file->tag, verdictFromAnswer(peer_, answer.text)};
    waiting_.erase(file);
    return result;
  }
}

std::string SessionEngine::description() const { return description_; }

}  // namespace scan
