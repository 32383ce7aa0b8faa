// The headless front end: no display, keys from a script, virtual time. Fully
// deterministic, for tests and batch runs.
#pragma once

#include <cstddef>
#include <vector>

#include "pc/host/frontend.h"
#include "pc/host/keys.h"

namespace pc::host {

class HeadlessFrontEnd : public FrontEnd {
 public:
  // Key polls in a row, with the script used up, after which the session ends.
  static constexpr int kPollLimit = 100;

  explicit HeadlessFrontEnd(std::vector<ScriptStep> script);

  void Service(Machine& m) override;
  // A key read or check that finds the buffer empty takes the script's next
  // step: a key (or Ctrl-Break) is posted, a {Wait N} lets N ticks pass. With
  // the script used up, a key read ends the session (SessionEnd 124, "out of
  // input"), and so do kPollLimit key checks in a row. Idle calls and empty
  // key checks let virtual time run to the next tick.
  void OnIdle(Machine& m, IdleKind kind) override;
  void Finish(Machine& m) override;

  size_t StepsLeft() const { return script_.size() - next_; }

 private:
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  int emptyPolls_ = 0;
};

}  // namespace pc::host
