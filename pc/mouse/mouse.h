// The mouse driver behind int 33h, fed by the front end's mouse events.
#pragma once

namespace pc {

class Machine;

class Mouse {
 public:
  explicit Mouse(Machine& m);
  ~Mouse();
  void Install();

 private:
  Machine& m_;
};

}  // namespace pc
