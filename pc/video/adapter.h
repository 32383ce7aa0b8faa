// The display adapter as hardware: its video memory windows, its ports and what
// it shows. The BIOS programs it through SetMode and its registers; front ends
// read what is displayed through Text() (and, for graphics, the frame renderer).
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
};

class VideoAdapter : public IoDevice {
 public:
  static std::unique_ptr<VideoAdapter> Create(Machine& m, AdapterKind kind);
  ~VideoAdapter() override = default;

  virtual AdapterKind Kind() const = 0;
  // Puts the hardware into a BIOS mode. Returns false when the adapter cannot
  // show the mode (the BIOS then leaves everything as it was).
  virtual bool SetMode(uint8_t mode, bool keepMemory) = 0;
  // What the screen shows now, in text form.
  virtual TextSnapshot Text() const = 0;
  // Grows whenever something visible may have changed (video memory, registers,
  // cursor); front ends redraw when it moves.
  virtual uint64_t ChangeCount() const = 0;
};

}  // namespace pc
