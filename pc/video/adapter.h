// The display adapter as hardware: its video memory windows, its ports and what
// it shows. The BIOS programs it through SetMode, LoadFont and its registers;
// front ends read what is displayed through Text() (and, for graphics, the
// frame renderer).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/config.h"
#include "pc/cpu/io.h"

namespace pc {

class Machine;

// The text screen as displayed: cells are character (low byte) and attribute
// (high byte), row by row.
struct TextSnapshot {
  int cols = 80;
  int rows = 25;
  std::vector<uint16_t> cells;
  int cursorCol = 0;
  int cursorRow = 0;
  bool cursorVisible = true;
  bool graphics = false;  // a graphics mode is showing; cells are then empty
  bool blinkEnabled = true;  // attribute bit 7 blinks (else: bright background)
  bool mono = false;         // MDA/Hercules attribute rules
  int charHeight = 16;       // scan lines per character row
};

class VideoAdapter : public IoDevice {
 public:
  // The adapter of the given kind; the rest of its set-up (a monochrome display
  // on an EGA/VGA) comes from the machine's configuration.
  static std::unique_ptr<VideoAdapter> Create(Machine& m, AdapterKind kind);
  ~VideoAdapter() override = default;

  virtual AdapterKind Kind() const = 0;
  // Whether the adapter can show a BIOS mode (0-13h).
  virtual bool Supports(uint8_t mode) const = 0;
  // Puts the hardware into a BIOS mode: all registers as the mode needs them and,
  // unless keepMemory, its video memory cleared (blank cells in text modes).
  // Returns false, changing nothing, when the adapter cannot show the mode.
  virtual bool SetMode(uint8_t mode, bool keepMemory) = 0;
  // What the screen shows now, in text form.
  virtual TextSnapshot Text() const = 0;
  // Grows whenever something visible may have changed (video memory, registers,
  // cursor); front ends redraw when it moves.
  virtual uint64_t ChangeCount() const = 0;

  // The CRT controller's index port in use (3B4h or 3D4h); data is the next port.
  virtual uint16_t CrtcPort() const = 0;
  // Scan lines a text mode set now gives (200, 350 or 400).
  virtual uint16_t TextScanLines() const = 0;
  // VGA: the scan lines the next text mode set uses (200, 350 or 400).
  virtual void SelectTextScanLines(uint16_t /*lines*/) {}
  // EGA/VGA: writes count glyphs of the given height, starting at character
  // `first`, into character generator block `block` (0-7). Others have their
  // font in ROM and ignore this.
  virtual void LoadFont(uint8_t /*block*/, uint16_t /*first*/, uint16_t /*count*/,
                        uint8_t /*height*/, const uint8_t* /*glyphs*/) {}
};

}  // namespace pc
