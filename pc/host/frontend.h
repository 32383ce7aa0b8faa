// What shows the machine to a person (or a test) and feeds it input.
#pragma once

#include "pc/machine.h"

namespace pc {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Called at every safe point: read waiting input and post it, refresh the
  // display when it changed. Must be cheap when nothing happened.
  virtual void Service(Machine& m) = 0;
  // The machine waits: a key read or check found no key, or an idle call.
  // Deliver input, let time pass, or end the session (throw SessionEnd).
  virtual void OnIdle(Machine& m, IdleKind kind) = 0;
  // The session ends; leave the display and terminal as they were found.
  virtual void Finish(Machine& m) = 0;
};

}  // namespace pc
