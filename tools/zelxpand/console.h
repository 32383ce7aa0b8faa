// ZELXPAND's text console: output with an intensity attribute, clearing to the
// end of the line and cursor moves, through the video BIOS (int 10h).
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {
class Machine;
}

namespace zelxpand {

class Console {
 public:
  static constexpr uint8_t kLowIntensity = 0x07;
  static constexpr uint8_t kHighIntensity = 0x0F;

  explicit Console(pc::Machine& m) : m_(m) {}

  void HighVideo() { attribute_ = kHighIntensity; }
  void LowVideo() { attribute_ = kLowIntensity; }
  uint8_t Attribute() const { return attribute_; }

  // Writes bytes at the cursor with the current attribute. CR returns to
  // column 1, LF moves down a line (scrolling at the bottom); other bytes are
  // shown as they are, wrapping at the right edge.
  void Write(std::string_view text);
  // CR LF.
  void EndLine() { Write("\r\n"); }
  // Blanks from the cursor to the end of its line; the cursor stays.
  void ClearToEndOfLine();
  // Column 1 of the line n lines above the cursor's (the top line at most).
  void CursorUp(int n);
  // Column 1 of the line n lines below, scrolling as line feeds do.
  void CursorDown(int n);

 private:
  struct Place {
    uint8_t page, row, col, cols, lastRow;
  };
  Place Where();
  void SetCursor(const Place& p);
  void LineFeed(Place& p);

  pc::Machine& m_;
  uint8_t attribute_ = kLowIntensity;
};

}  // namespace zelxpand
