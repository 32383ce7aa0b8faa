// Mouse driver calls through int 33h.
#include "interp/screen/mouse.h"

#include "interp/interp.h"

namespace zel::screen {

// Wraps the int 33h mouse calls behind three flags: known_, present_ and shown_. InitMouse sets
// them after a mode set, and the pointer, range and read calls reach the driver only once present_
// is true. A null vector, or one pointing at an IRET (CFh), counts as no driver.
bool MouseDriver::VectorLooksEmpty() const {
  pc::FarPtr v = z_.m.GetVector(0x33);
  return v.IsNull() || z_.m.Mem().Read8(v) == 0xCF;
}

void MouseDriver::InitMouse() {
  if (VectorLooksEmpty()) return;
  pc::Machine& m = z_.m;
  bool reset = true;
  // A driver reset once before is tried with function 2Eh first; AX coming back unchanged leads to
  // the full reset.
  if (known_) {
    RemoveSoftCursor();
    pc::Regs r;
    r.SetAX(0x2E);
    m.Int(0x33, r);
    if (r.AX() != 0x2E) {
      reset = false;
      HidePointer();
    }
  }
  if (reset) {
    pc::Regs r;
    r.SetAX(0x0000);
    m.Int(0x33, r);
    known_ = true;
    present_ = r.AX() == 0xFFFF;
  }
  shown_ = false;
}

void MouseDriver::ReleaseMouse() {
  if (!present_) return;
  RemoveSoftCursor();
  HidePointer();
}

void MouseDriver::ShowPointer() {
  // The driver counts hides against shows, so shown_ keeps the calls paired.
  if (!present_ || shown_) return;
  pc::Regs r;
  r.SetAX(0x0001);
  z_.m.Int(0x33, r);
  shown_ = true;
}

void MouseDriver::HidePointer() {
  if (!present_ || !shown_) return;
  pc::Regs r;
  r.SetAX(0x0002);
  z_.m.Int(0x33, r);
  shown_ = false;
}

MouseState MouseDriver::Read() {
  MouseState s;
  if (!present_) return s;
  pc::Regs r;
  r.SetAX(0x0003);
  z_.m.Int(0x33, r);
  s.buttons = r.BX();
  s.x = r.CX();
  s.y = r.DX();
  return s;
}

void MouseDriver::SetVerticalRange(uint16_t low, uint16_t high) {
  if (!present_) return;
  pc::Regs r;
  r.SetAX(0x0008);
  r.SetCX(low);
  r.SetDX(high);
  z_.m.Int(0x33, r);
}

}  // namespace zel::screen
