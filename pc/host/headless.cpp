// Scripted keys and virtual time for headless sessions.
#include "pc/host/headless.h"

#include "pc/cpu/timer.h"

namespace pc::host {

namespace {

void NextTick(Machine& m) {
  if (m.timer().IsVirtual()) m.timer().AdvanceToNextTick();
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(std::vector<ScriptStep> script) : script_(std::move(script)) {}

void HeadlessFrontEnd::Service(Machine&) {}

void HeadlessFrontEnd::OnIdle(Machine& m, IdleKind kind) {
  if (kind == IdleKind::kIdleCall) {
    NextTick(m);
    return;
  }
  // A key already on its way reaches the buffer at the machine's next poll.
  if (m.KeysQueued()) return;
  if (next_ < script_.size()) {
    const ScriptStep& step = script_[next_++];
    emptyPolls_ = 0;
    if (step.wait) {
      // One tick at a time, each raised (int 8 and 1Ch run as on a PC).
      for (uint32_t i = 0; i < step.waitTicks; ++i) {
        NextTick(m);
        m.Poll();
      }
    } else {
      m.PostKey(step.key);
    }
    return;
  }
  if (kind == IdleKind::kKeyWait || ++emptyPolls_ >= kPollLimit) throw SessionEnd{124, "out of input"};
  NextTick(m);
}

void HeadlessFrontEnd::Finish(Machine&) {}

}  // namespace pc::host
