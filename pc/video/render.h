// The frame renderer: what an adapter's video memory and registers put on the
// display, as a frame of palette indices at the mode's native resolution (one
// frame pixel per memory pixel or text dot; double scanning and doubled dot
// clocks are not repeated), with the text cursor, blinking and the mouse
// driver's cursor drawn over it as the front ends present it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class VideoAdapter;
struct MouseCursor;

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;          // palette indices, row by row
  std::array<uint32_t, 256> palette{};  // 0xRRGGBB per index

  uint8_t Index(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  uint32_t Rgb(int x, int y) const { return palette[Index(x, y)]; }
};

struct RenderOptions {
  // The blink phases: characters with the blink attribute and the text cursor
  // are shown while these are true.
  bool blinkVisible = true;
  bool cursorVisible = true;
  // The mouse driver's cursor, drawn over the frame when it is shown (the
  // driver never writes video memory); null draws none.
  const MouseCursor* mouse = nullptr;
};

// The blink phases at a time in milliseconds: the cursor changes every 8
// frames and blinking characters every 16 frames of a 70 Hz display.
RenderOptions BlinkAt(uint64_t milliseconds);

// Renders what the adapter shows now.
void RenderFrame(const VideoAdapter& video, Frame& out, const RenderOptions& options = {});

// An 8-bit component from a 6-bit DAC level.
constexpr uint8_t Dac6To8(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

}  // namespace pc
