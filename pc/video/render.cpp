// The frame renderer's entry: the adapter's own renderer, the blink phases
// and the mouse driver's cursor drawn over the frame.
#include "pc/video/render.h"

#include <algorithm>

#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"
#include "pc/video/cga.h"
#include "pc/video/mono.h"
#include "pc/video/render_parts.h"
#include "pc/video/vga.h"

namespace pc {

// Turns an adapter's current state into a frame by handing it to the renderer for its kind, and
// holds the helpers those renderers share. A renderer sizes the frame first, then passes each
// graphics row or text cell through the mouse helpers before colours are looked up. The blink
// phases come from the caller's clock, so nothing here keeps state.
RenderOptions BlinkAt(uint64_t milliseconds) {
  // 8 frames of 70 Hz are about 114 ms.
  const uint64_t eighths = milliseconds * 70 / 8000;
  RenderOptions o;
  // At 250 ms the count is 2: bit 0 is clear, so the cursor shows, and bit 1 is set, so blinking
  // characters are hidden.
  o.cursorVisible = (eighths & 1) == 0;
  o.blinkVisible = (eighths & 2) == 0;
  return o;
}

void RenderFrame(const VideoAdapter& video, Frame& out, const RenderOptions& options) {
  // The casts are unchecked, so Kind() must match the concrete class.
  switch (video.Kind()) {
    case AdapterKind::kVga:
    case AdapterKind::kEga:
      RenderVga(static_cast<const VgaAdapter&>(video), out, options);
      return;
    case AdapterKind::kCga:
      RenderCga(static_cast<const CgaAdapter&>(video), out, options);
      return;
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
      RenderMono(static_cast<const MonoAdapter&>(video), out, options);
      return;
  }
}

void ResizeFrame(Frame& f, int width, int height) {
  f.width = std::max(width, 0);
  f.height = std::max(height, 0);
  f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
  // With every entry black, a renderer that returns early for video off leaves a black frame.
  f.palette.fill(0);
}

uint32_t RgbiColour(uint8_t i) {
  const uint32_t lo = (i & 8) ? 0x55 : 0x00;
  const uint32_t hi = lo + 0xAA;
  const uint32_t r = (i & 4) ? hi : lo;
  uint32_t g = (i & 2) ? hi : lo;
  const uint32_t b = (i & 1) ? hi : lo;
  // Only 6 changes, giving AA5500h; its bright form 14 stays FFFF55h.
  if (i == 6) g = 0x55;  // dark yellow is shown as brown
  return (r << 16) | (g << 8) | b;
}

void MouseOverRow(const RenderOptions& o, int y, uint8_t* values, int width, uint8_t ones) {
  const MouseCursor* c = o.mouse;
  if (!c || !c->shown || c->text) return;
  const int left = c->px - c->hotX;
  const int top = c->py - c->hotY;
  if (y < top || y > top + 15) return;
  // Clips the 16-pixel cursor at both edges: left = -3 draws x from 0 to 12.
  for (int x = std::max(left, 0); x < std::min(left + 16, width); ++x) {
    switch (c->PixelAt(x, y)) {
      case MouseCursor::Pixel::kKeep: break;
      case MouseCursor::Pixel::kBlack: values[x] = 0; break;
      case MouseCursor::Pixel::kWhite: values[x] = ones; break;
      // With ones = 3, value 1 becomes 2.
      case MouseCursor::Pixel::kInvert: values[x] = static_cast<uint8_t>(values[x] ^ ones); break;
    }
  }
}

bool MouseOverCell(const RenderOptions& o, int col, int row, uint16_t& cell, uint16_t& hardwareLines,
                   bool& hardware) {
  const MouseCursor* c = o.mouse;
  hardware = false;
  if (!c || !c->shown || !c->text || c->col != col || c->row != row) return false;
  if (c->hardwareText) {
    hardware = true;
    hardwareLines = Word(c->scanEnd, c->scanStart);
  } else {
    cell = c->ApplyText(cell);
  }
  return true;
}

}  // namespace pc
