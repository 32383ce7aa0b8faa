// The text screen turned into host text: the screen dump file and the terminal
// painter that draws a TextSnapshot with ANSI sequences, redrawing only changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video/adapter.h"

namespace pc::host {

// One line per row, CP437 as UTF-8, trailing blanks removed, each line ended by
// a newline. A graphics screen gives no lines.
std::string ScreenDumpText(const TextSnapshot& s);

// The SGR sequence that shows a PC attribute on a 16-colour terminal.
std::string AttributeSgr(uint8_t attr, bool blinkEnabled, bool mono);

// Draws snapshots to a terminal: the first one whole, then only what changed.
class TermPainter {
 public:
  // The bytes that bring the terminal from the last drawn state to this one;
  // empty when nothing changed.
  std::string Update(const TextSnapshot& s);
  // The next Update draws everything (after a resize, or when the terminal was
  // disturbed).
  void Invalidate() { valid_ = false; }

 private:
  bool valid_ = false;
  int cols_ = 0, rows_ = 0;
  bool graphics_ = false, blink_ = true, mono_ = false;
  std::vector<uint16_t> cells_;
  int cursorCol_ = -1, cursorRow_ = -1;
  bool cursorVisible_ = false;
};

}  // namespace pc::host
