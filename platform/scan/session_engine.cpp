#include "platform/scan/session_engine.h"

#include <algorithm>

#include "platform/scan/engine_limits.h"

namespace scan {
namespace {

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
  const bool service = peer == SessionEngine::Peer::kService;
  const std::string_view result = withoutSubject(answer);
  if (result == "OK") return FileVerdict::clean();
  if (endsWith(result, kFound) && result.size() > kFound.size() &&
      result.find(' ') == result.size() - kFound.size()) {
    const std::string_view name = result.substr(0, result.size() - kFound.size());
    std::string limit = limitReason(name, service ? LimitOwner::kInRunEngine : LimitOwner::kClamd);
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
  const char* what = peer_ == Peer::kService ? "the scan service at " : "clamd at ";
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
  const std::size_t attempts = std::max<std::size_t>(2, addresses_.size());
  std::string why;
  for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
    if (!session_ && !openFrom(attempt == 0 ? current_ : current_ + 1, why)) break;
    const ClamdSession::Answer answer = session_->scan(fd);
    if (answer.outcome == ClamdSession::Outcome::kAnswered) {
      return verdictFromAnswer(peer_, answer.text);
    }
    const bool unreadable = answer.outcome == ClamdSession::Outcome::kUnreadableFile;
    why = (peer_ == Peer::kService ? "the scan service at " : "clamd at ") +
          addressText(session_->address()) + ": " + answer.text;
    session_.reset();
    if (unreadable) return FileVerdict::notExamined(answer.text);
  }
  throw EngineLost(why);
}

std::string SessionEngine::description() const { return description_; }

}  // namespace scan
