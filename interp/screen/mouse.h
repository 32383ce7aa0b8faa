// The mouse driver as ZELBASIC uses it: presence, the driver's pointer shown
// or hidden, position and buttons, and the hand-back at exit.
#pragma once

#include <cstdint>

namespace zel {
class Interp;
}

namespace zel::screen {

struct MouseState {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t buttons = 0;
};

class MouseDriver {
 public:
  explicit MouseDriver(Interp& z) : z_(z) {}

  // After every mode set: finds (or re-initialises) the driver.
  void InitMouse();
  // At exit: the software cursor is removed and the mouse interrupt restored.
  void ReleaseMouse();
  // The software mouse cursor of graphics screens comes with the mouse shapes.
  void RemoveSoftCursor() {}
  bool DriverPresent() const { return present_; }

  void ShowPointer();
  void HidePointer();
  MouseState Read();
  void SetVerticalRange(uint16_t low, uint16_t high);

 private:
  bool VectorLooksEmpty() const;

  Interp& z_;
  bool known_ = false;
  bool present_ = false;
  bool shown_ = false;
};

}  // namespace zel::screen
