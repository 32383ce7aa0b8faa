// The display adapter as ZELBASIC knows it: which adapter, where its text
// memory is, the current screen mode with its text window, and the fonts taken
// at start-up.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::screen {

enum Adapter : uint8_t { kMda = 0, kHercules = 1, kCga = 2, kEgaVga = 3 };

class Video {
 public:
  explicit Video(Interp& z) : z_(z) {}

  // Sets the adapter and the text segment byte (B8h colour, B0h monochrome).
  void DetectVideoAdapter();
  // Takes the 8x16 and 8x14 ROM font references on EGA/VGA and builds the 8x8
  // font block; without memory for it ZELBASIC ends with -1.
  void LoadGraphicsFonts();
  // Sets a screen mode through the BIOS (bit 7 of the mode keeps video memory).
  // Text modes set up the text window; a refused graphics mode raises 61.
  void SetScreenMode(uint8_t mode, bool keepMemory);

  uint8_t AdapterKind() const { return adapter_; }
  bool IsEgaVga() const { return adapter_ == kEgaVga; }
  uint16_t TextSegment() const { return static_cast<uint16_t>(textSegByte_ << 8); }
  uint8_t Mode() const { return mode_; }
  // The text window of the current text mode.
  uint16_t TextColumns() const { return textColumns_; }
  uint16_t TextRows() const { return textRows_; }
  pc::FarPtr Font8x8() const { return font8x8_; }
  pc::FarPtr Font8x14() const { return font8x14_; }
  pc::FarPtr Font8x16() const { return font8x16_; }

 private:
  bool ProbeCrtc(uint16_t port);
  void BiosSetMode(uint8_t mode);
  uint8_t BiosMode() const;

  Interp& z_;
  // Until detection says otherwise: a colour text screen.
  uint8_t adapter_ = kCga;
  uint8_t textSegByte_ = 0xB8;
  uint8_t mode_ = 3;
  bool keepMemory_ = false;
  uint16_t textColumns_ = 80;
  uint16_t textRows_ = 25;
  pc::FarPtr font8x8_, font8x14_, font8x16_;
};

}  // namespace zel::screen
