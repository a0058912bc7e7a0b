// Asking the logger who it is before the update question, so that the
// question can name what it is about, on a thread of its own: when nothing
// answers, the asking takes a second or more and the window must keep
// painting meanwhile. Only the identity and serial-number queries are sent
// (engine::identifyLogger): the logger stays in its application, and nothing
// is written before the user's "Yes".
//
// Thread safety: made, cancelled and destroyed on the window's thread; the
// answer is handed to `answered` on the query's own thread, which must bring
// it back to the window's thread itself; once detached, it is neither
// running nor called again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/logger_identity.h"
#include "link/sleeper.h"
#include "session/work_aside.h"

namespace zorvik::session {

class TargetQuery {
 public:
  using Answered = std::function<void(const engine::LoggerIdentity&)>;

  // Starts asking the logger on `port`; `sleeper` times the protocol's fixed
  // pauses (null: real ones). `answered` is called once, also when
  // cancelled, unless detached first.
  TargetQuery(std::string port, std::shared_ptr<link::Sleeper> sleeper, Answered answered);
  // Cancels and waits: the asking gives up at its next exchange attempt,
  // within a fraction of a second, and closes the port.
  ~TargetQuery() = default;
  TargetQuery(const TargetQuery&) = delete;
  TargetQuery& operator=(const TargetQuery&) = delete;

  const std::string& port() const { return port_; }
  // For an owner that goes away: `answered` is not called from now on.
  void detach() { asking_.detach(); }

 private:
  const std::string port_;
  WorkAside<engine::LoggerIdentity> asking_;
};

}  // namespace zorvik::session
