// The editor's lowest layer: text and attributes written straight into text
// video memory, row scrolling, the hardware cursor, keys (classic or enhanced
// keyboard) with mouse presses and idle calls, the beep, and the menu-bar clock
// that a timer-tick handler keeps running while the editor's screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::editor {

// Where the clock stands in the menu bar, and the character that says the
// editor's menu bar is showing.
inline constexpr uint16_t kClockColumn = 69;
inline constexpr uint16_t kClockCheckColumn = 79;
inline constexpr uint8_t kMenuBarMarker = 0x18;

class TextScreen {
 public:
  explicit TextScreen(Interp& z) : z_(z) {}
  ~TextScreen();
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;

  // --- geometry (set by the screen switch) ------------------------------------
  void SetGeometry(uint16_t segment, uint16_t width, uint16_t rows);
  uint16_t Width() const { return width_; }
  uint16_t Rows() const { return rows_; }             // R: menu bar, text rows, status line
  uint16_t TextRows() const { return static_cast<uint16_t>(rows_ - 2); }
  uint16_t Segment() const { return segment_; }

  // --- output position and attribute ---------------------------------------------
  void SetPosition(int column, int screenRow);
  int Column() const { return column_; }
  int ScreenRow() const { return row_; }
  void SetAttribute(uint8_t a) { attribute_ = a; }
  uint8_t Attribute() const { return attribute_; }
  void TextColour();    // colour 1 of EditorColours
  void MenuColour();    // colour 2
  void HighlightOn();   // text colour to the block colour, any other to colour 4
  void HighlightOff();  // colour 4 to the menu colour, any other to the text colour
  void FixedColour0B() { attribute_ = 0x0B; }
  void FixedColour07() { attribute_ = 0x07; }

  // --- writing ----------------------------------------------------------------------
  // Characters at the output position with the current attribute, clipped at the
  // end of the row; the column advances.
  void PutText(std::string_view text);
  void ClearToLineEnd();
  void InsertTextRow();
  void DeleteTextRow();
  uint16_t Cell(int column, int screenRow) const;
  void PutCell(int column, int screenRow, uint8_t ch, uint8_t attribute);

  // --- cursor, keys, mouse -----------------------------------------------------------
  void ShowCursor();
  void HideCursor();
  // A key word (scan code high, character low), or 0 for a mouse button press.
  uint16_t GetKeyOrMouse();
  uint16_t KeyWaiting();
  uint16_t ReadKeyIfAny();
  uint16_t PollMouse();
  void DrainKeyboard();
  void Beep();
  int MouseColumn() const { return mouseColumn_; }
  int MouseRow() const { return mouseRow_; }  // text row; the menu bar is -1
  uint16_t MouseButtons() const { return mouseButtons_; }

  // --- the menu-bar clock ---------------------------------------------------------------
  void HookClockTick();
  void UnhookClockTick();
  bool ClockHooked() const { return clockHooked_; }
  // The eight characters the clock shows ("HH:MM:SS").
  std::array<char, 8> ClockText() const;

 private:
  void ReadMouseIntoCache(uint16_t& buttons);
  uint16_t ConvertEnhanced(uint16_t key) const;
  void ClockTick(pc::Regs& r);

  Interp& z_;
  uint16_t segment_ = 0xB800;
  uint16_t width_ = 80;
  uint16_t rows_ = 25;
  int column_ = 0;
  int row_ = 0;
  uint8_t attribute_ = 0x07;
  int mouseColumn_ = 0;
  int mouseRow_ = 0;
  uint16_t mouseButtons_ = 0;

  // The clock's own state, written only by HookClockTick and the handler.
  bool clockHooked_ = false;
  pc::FarPtr clockHandler_;
  pc::FarPtr savedTick_;
  uint16_t clockSegment_ = 0xB800;
  uint8_t hours_ = 0, minutes_ = 0, seconds_ = 0;
  uint8_t secondCounter_ = 1;
  uint8_t fiveSecondCounter_ = 5;
  uint8_t longCounter_ = 31;  // five-second periods until the 155-second correction
};

}  // namespace zel::editor
