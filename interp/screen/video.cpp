// Adapter detection, the start-up fonts and the BIOS mode set of text modes.
#include "interp/screen/video.h"

#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::screen {

namespace {
// Finds the adapter, collects the fonts and sets modes through the BIOS. Detection comes first,
// since its adapter kind and text segment decide which modes the other two ask for. After a mode
// set the BIOS data area, not the request, supplies the mode and text window, and the mouse is
// initialised again.
constexpr uint32_t kBiosMode = 0x449;
constexpr uint32_t kBiosColumns = 0x44A;
constexpr uint32_t kBiosRowsMinusOne = 0x484;
constexpr pc::FarPtr kRomFont8x8{0xF000, 0xFA6E};
}  // namespace

uint8_t Video::BiosMode() const { return z_.m.Mem().Read8(kBiosMode); }

void Video::BiosSetMode(uint8_t mode) {
  pc::Regs r;
  r.SetAH(0x00);
  r.SetAL(mode);
  z_.m.Int(0x10, r);
}

// Writes a test value to CRTC register 0Eh, reads it back and restores the old one; only a present
// controller returns 1Fh.
bool Video::ProbeCrtc(uint16_t port) {
  pc::IoBus& io = z_.m.Io();
  io.Out8(port, 0x0E);
  uint8_t old = io.In8(static_cast<uint16_t>(port + 1));
  io.Out8(static_cast<uint16_t>(port + 1), 0x1F);
  uint8_t back = io.In8(static_cast<uint16_t>(port + 1));
  io.Out8(static_cast<uint16_t>(port + 1), old);
  return back == 0x1F;
}

void Video::DetectVideoAdapter() {
  pc::Regs r;
  r.SetAH(0x12);
  r.SetBL(0x10);
  z_.m.Int(0x10, r);
  bool monoProbe = false;
  if (r.BL() != 0x10) {
    unsigned s = r.CL() >> 1;
    // Folds the upper switch settings onto the lower ones: CL = 9 gives 4, then 1, the colour
    // case.
    if (s > 3) s -= 3;
    if (s == 0) {
      adapter_ = kCga;
      textSegByte_ = 0xB8;
      return;
    }
    if (s == 1) {
      if ((BiosMode() & 0x7F) == 7) {
        monoProbe = true;
      } else {
        adapter_ = kEgaVga;
        textSegByte_ = 0xB8;
        return;
      }
    } else {
      adapter_ = kEgaVga;
      textSegByte_ = 0xB0;
      return;
    }
  }
  if (!monoProbe && ProbeCrtc(0x3D4)) {
    adapter_ = kCga;
    textSegByte_ = 0xB8;
    return;
  }
  // When neither port answers, the colour defaults of the class stay.
  if (!ProbeCrtc(0x3B4)) return;
  // Hercules cards toggle bit 7 of the status port with the vertical sync.
  uint8_t first = z_.m.Io().In8(0x3BA) & 0x80;
  bool changed = false;
  // Up to 65536 reads wait for bit 7 to change; if it never does, the card is taken as an MDA.
  for (uint32_t i = 0; i < 0x10000 && !changed; ++i) changed = (z_.m.Io().In8(0x3BA) & 0x80) != first;
  adapter_ = changed ? kHercules : kMda;
  textSegByte_ = 0xB0;
}

void Video::LoadGraphicsFonts() {
  pc::Machine& m = z_.m;
  if (IsEgaVga()) {
    bool mono = textSegByte_ == 0xB0;
    uint8_t hi = mono ? 0x11 : 0x12;
    BiosSetMode(hi);
    // Vector 43h points to the current graphics mode's font, so it is read only if the BIOS really
    // entered that mode.
    if ((BiosMode() & 0x7F) == hi) font8x16_ = m.GetVector(0x43);
    uint8_t mid = mono ? 0x0F : 0x10;
    BiosSetMode(mid);
    if ((BiosMode() & 0x7F) == mid) font8x14_ = m.GetVector(0x43);
    BiosSetMode(mono ? 7 : 3);
    mode_ = BiosMode() & 0x7F;
  }
  pc::FarPtr block = engine::FarAlloc(m, 128 * 16);
  if (block.IsNull()) z_.life.ShutDown(-1);
  m.Mem().Move(block, kRomFont8x8, 1024);
  // The ROM table covers characters 0-127; vector 1Fh points to 128-255, 8 bytes each.
  m.Mem().Move(block + 1024, m.GetVector(0x1F), 1024);
  font8x8_ = block;
}

void Video::SetScreenMode(uint8_t mode, bool keepMemory) {
  keepMemory_ = keepMemory;
  if (adapter_ == kCga) mode = static_cast<uint8_t>(mode & 0x7F);
  // Monochrome turns mode 3 into 7 and keeps bit 7: 83h becomes 87h.
  if ((mode & 0x7F) == 3 && textSegByte_ == 0xB0) mode = static_cast<uint8_t>((mode & 0x80) | 7);
  if (adapter_ == kHercules) mode = static_cast<uint8_t>((mode & 0x80) | 7);
  BiosSetMode(mode);
  uint8_t bios = BiosMode() & 0x7F;
  if (bios > 7 && bios != (mode & 0x7F)) engine::RaiseError(z_, 61);
  mode_ = bios;
  if (mode_ <= 7) {
    pc::Memory& mem = z_.m.Mem();
    textColumns_ = mem.Read16(kBiosColumns);
    if (textColumns_ == 0) textColumns_ = 80;
    textRows_ = IsEgaVga() ? static_cast<uint16_t>(mem.Read8(kBiosRowsMinusOne) + 1) : 25;
    // A zero BIOS row byte would give one row, so 25 is used.
    if (textRows_ < 2) textRows_ = 25;
  }
  z_.mouse.InitMouse();
}

}  // namespace zel::screen
