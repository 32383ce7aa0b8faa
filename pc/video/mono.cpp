// MDA and Hercules: ports, memory decoding and the text display.
#include "pc/video/mono.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

// Runs both monochrome cards from one class, where hercules_ picks the RAM size, the address
// decoding and the status bits. Read8 and Write8 share Decode, while Text() goes to the RAM
// directly, guided by the CRTC registers. A write to 3BFh on a Hercules changes which addresses
// Decode accepts from then on, without touching the RAM.
constexpr uint32_t kBase = 0xB0000;
constexpr std::array<uint8_t, 16> kCrtcText{0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                                            0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};

}  // namespace

MonoAdapter::MonoAdapter(Machine& m, bool hercules)
    : m_(m), hercules_(hercules), ram_(hercules ? 0x10000 : 0x1000, 0) {
  m_.Io().Claim(0x3B0, 0x10, this);
  m_.Mem().MapDevice(0xA0000, 0x20000, this);
}

MonoAdapter::~MonoAdapter() = default;

// Turns an address into a RAM index. On false, offset may be unset, so callers test the result
// before using it. On an MDA, B1004h becomes 004h; on a Hercules, B8000h becomes 8000h, but only
// while bit 1 of config_ is set.
bool MonoAdapter::Decode(uint32_t linear, uint32_t& offset) const {
  if (linear < kBase) return false;
  const uint32_t off = linear - kBase;
  if (!hercules_) {
    offset = off & 0x0FFF;  // 4 KB, repeated through B7FFFh
    return off < 0x8000;
  }
  offset = off;
  return off < 0x8000 || (config_ & 0x02);  // page 1 needs the "full" switch
}

uint8_t MonoAdapter::Read8(uint32_t linear) {
  uint32_t off;
  return Decode(linear, off) ? ram_[off] : 0xFF;
}

void MonoAdapter::Write8(uint32_t linear, uint8_t value) {
  uint32_t off;
  if (!Decode(linear, off)) return;
  ram_[off] = value;
  ++changes_;
}

uint8_t MonoAdapter::In8(uint16_t port) {
  if (port < 0x3B8) return (port & 1) ? crtc_.Data() : crtc_.index;
  if (port != 0x3BA) return 0xFF;
  // Bit 0: horizontal drive, bit 3: the video dot, both moving. The Hercules
  // card adds vertical sync in bit 7, which the MDA lacks (its bits 4-7 read 1).
  const uint32_t n = ++statusReads_;
  // Counts 1, 2, 3 and 4 give 01h, 08h, 09h and 00h, so both bits keep changing under a polling
  // loop.
  uint8_t v = static_cast<uint8_t>((n & 1) | (((n >> 1) & 1) << 3));
  if (hercules_) {
    // Flips every 128 reads, so a program watching this bit for a change sees one on a Hercules
    // and never on an MDA.
    if (!((n >> 7) & 1)) v |= 0x80;
  } else {
    v |= 0xF0;
  }
  return v;
}

void MonoAdapter::Out8(uint16_t port, uint8_t value) {
  ++changes_;
  if (port < 0x3B8) {
    if (port & 1) crtc_.SetData(value);
    else crtc_.index = value & 31;
    return;
  }
  if (port == 0x3B8) modeControl_ = value;
  else if (port == 0x3BF && hercules_) config_ = value & 0x03;
}

bool MonoAdapter::SetMode(uint8_t mode, bool keepMemory) {
  if (!Supports(mode)) return false;
  std::fill(crtc_.regs.begin(), crtc_.regs.end(), 0);
  std::copy(kCrtcText.begin(), kCrtcText.end(), crtc_.regs.begin());
  // config_ is left alone here, so the page access chosen through 3BFh survives a mode set.
  modeControl_ = 0x29;  // high resolution, video on, blink
  if (!keepMemory) {
    for (uint32_t a = 0; a < 0x1000; a += 2) {
      ram_[a] = 0x20;
      ram_[a + 1] = 0x07;
    }
  }
  ++changes_;
  return true;
}

TextSnapshot MonoAdapter::Text() const {
  TextSnapshot t;
  t.mono = true;
  t.cols = crtc_.regs[1];
  t.rows = crtc_.regs[6];
  t.charHeight = crtc_.CharHeight();
  t.blinkEnabled = modeControl_ & 0x20;
  t.graphics = GraphicsShown();
  if (t.graphics || t.cols == 0 || t.rows == 0) {
    t.cursorVisible = false;
    return t;
  }
  // Hercules text wraps within the lower 32 KB, even while page 1 is decoded.
  const uint32_t mask = hercules_ ? 0x7FFF : 0x0FFF;
  const uint32_t start = crtc_.Start();
  const uint32_t n = uint32_t(t.cols) * uint32_t(t.rows);
  t.cells.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = (2 * (start + i)) & mask;
    t.cells[i] = static_cast<uint16_t>(ram_[a] | (ram_[a + 1] << 8));
  }
  // A cursor just before start wraps to a large number: start 80 and cursor 79 give 3FFFh, beyond
  // the 2000 cells of an 80 by 25 screen, so it is hidden.
  const uint32_t rel = (uint32_t(crtc_.Cursor()) - start) & 0x3FFF;
  t.cursorVisible = crtc_.CursorShown() && rel < n;
  if (rel < n) {
    t.cursorCol = int(rel % uint32_t(t.cols));
    t.cursorRow = int(rel / uint32_t(t.cols));
  }
  return t;
}

}  // namespace pc
