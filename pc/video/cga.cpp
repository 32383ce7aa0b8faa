// The CGA: its ports, its 16 KB of memory and the text display.
#include "pc/video/cga.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

// Keeps the card as a block of RAM and a set of registers, which programs change through the port
// and memory callbacks. SetMode loads the same registers from a table, and Text() works out the
// display from them at each call, so a program that writes the CRTC directly changes the picture
// in the same way.
constexpr uint32_t kBase = 0xB8000;
constexpr uint32_t kSize = 0x4000;

struct CgaMode {
  std::array<uint8_t, 16> crtc;
  uint8_t modeControl;  // 3D8h: 80 columns, graphics, colour burst off, video on, hi-res, blink
  uint8_t colourSelect;
};

constexpr std::array<uint8_t, 16> kCrtc40{0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                                          0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kCrtc80{0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                                          0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kCrtcGraphics{0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                                0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};

// BIOS modes 0-6.
constexpr CgaMode kModes[] = {
    {kCrtc40, 0x2C, 0x30},       {kCrtc40, 0x28, 0x30},       {kCrtc80, 0x2D, 0x30},
    {kCrtc80, 0x29, 0x30},       {kCrtcGraphics, 0x2A, 0x30}, {kCrtcGraphics, 0x2E, 0x30},
    {kCrtcGraphics, 0x1E, 0x3F},
};

}  // namespace

CgaAdapter::CgaAdapter(Machine& m) : m_(m), ram_(kSize, 0) {
  m_.Io().Claim(0x3D0, 0x10, this);
  // The window runs from A0000h to BFFFFh, more than the card decodes, so Read8 and Write8 must
  // turn away addresses below B8000h.
  m_.Mem().MapDevice(0xA0000, 0x20000, this);
}

CgaAdapter::~CgaAdapter() = default;

uint8_t CgaAdapter::In8(uint16_t port) {
  if (port < 0x3D8) return (port & 1) ? crtc_.Data() : crtc_.index;
  switch (port) {
    case 0x3DA: {
      // Bit 0: the display is in a retrace; bit 3: vertical retrace.
      uint32_t n = ++statusReads_;
      uint8_t v = static_cast<uint8_t>(n & 1);
      // Status moves with the number of reads, not with time: 16 of each 128 reads, such as 128 to
      // 143, have both bits set, and in the others bit 0 alternates. A loop waiting for either
      // level therefore ends.
      if (((n >> 4) & 7) == 0) v |= 0x09;
      return v;
    }
    default: return 0xFF;  // 3D8h and 3D9h are write-only
  }
}

void CgaAdapter::Out8(uint16_t port, uint8_t value) {
  ++changes_;
  if (port < 0x3D8) {
    if (port & 1) crtc_.SetData(value);
    else crtc_.index = value & 31;
    return;
  }
  if (port == 0x3D8) modeControl_ = value;
  else if (port == 0x3D9) colourSelect_ = value;
}

uint8_t CgaAdapter::Read8(uint32_t linear) {
  return linear >= kBase ? ram_[(linear - kBase) & (kSize - 1)] : 0xFF;
}

void CgaAdapter::Write8(uint32_t linear, uint8_t value) {
  if (linear < kBase) return;
  ram_[(linear - kBase) & (kSize - 1)] = value;
  ++changes_;
}

bool CgaAdapter::SetMode(uint8_t mode, bool keepMemory) {
  // This test comes first because it keeps mode inside the table and leaves the state untouched on
  // failure.
  if (!Supports(mode)) return false;
  const CgaMode& r = kModes[mode];
  std::fill(crtc_.regs.begin(), crtc_.regs.end(), 0);
  std::copy(r.crtc.begin(), r.crtc.end(), crtc_.regs.begin());
  modeControl_ = r.modeControl;
  colourSelect_ = r.colourSelect;
  if (!keepMemory) {
    if (mode <= 3) {
      for (uint32_t a = 0; a < kSize; a += 2) {
        ram_[a] = 0x20;
        ram_[a + 1] = 0x07;
      }
    } else {
      std::fill(ram_.begin(), ram_.end(), 0);
    }
  }
  ++changes_;
  return true;
}

TextSnapshot CgaAdapter::Text() const {
  TextSnapshot t;
  t.cols = crtc_.regs[1];
  t.rows = crtc_.regs[6];
  t.charHeight = crtc_.CharHeight();
  t.blinkEnabled = modeControl_ & 0x20;
  t.graphics = modeControl_ & 0x02;
  if (t.graphics || t.cols == 0 || t.rows == 0) {
    t.cursorVisible = false;
    return t;
  }
  const uint32_t start = crtc_.Start();
  const uint32_t n = uint32_t(t.cols) * uint32_t(t.rows);
  t.cells.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Wraps within the 16 KB: with start 1FFFh, cell 0 is at 3FFEh and cell 1 at 0. The result is
    // even, so a + 1 stays in range.
    const uint32_t a = (2 * (start + i)) & (kSize - 1);
    t.cells[i] = static_cast<uint16_t>(ram_[a] | (ram_[a + 1] << 8));
  }
  // Cursor counted from the top left cell, modulo 16K characters. On an 80 by 25 screen with start
  // 80, cursor 245 gives 165, which is row 2, column 5; cursor 0 gives 16304, past the 2000 cells,
  // and is hidden.
  const uint32_t rel = (uint32_t(crtc_.Cursor()) - start) & 0x3FFF;
  t.cursorVisible = crtc_.CursorShown() && rel < n;
  if (rel < n) {
    t.cursorCol = int(rel % uint32_t(t.cols));
    t.cursorRow = int(rel / uint32_t(t.cols));
  }
  return t;
}

}  // namespace pc
