// Text output: the TextWindow on the text screen (cursor, attribute, wrap and
// scroll flags), the monochrome second screen of MON:, CLS, the text-screen
// statements TCLIP, TBOX, TGET, TPUT, TCOLOR, TTEXT, MODE, and the PRINT and
// WRITE item handlers over the current channel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

struct TextWindow {
  uint16_t segment = 0xB800;
  uint16_t bytesPerLine = 160;
  uint16_t screenWidth = 80, screenHeight = 25;
  uint16_t left = 0, top = 0, right = 80, bottom = 25;  // right and bottom exclusive
  uint16_t column = 0, row = 0;                          // cursor, screen coordinates
  uint8_t attribute = 0x07;
  bool noScroll = false;
  bool noWrap = false;
  bool clipping = false;  // no-wrap: characters dropped until the next CR
  uint32_t scrollCount = 0;
  std::array<uint8_t, 6> box{};  // four corners, vertical, horizontal
};

// TGET's block marker, the third word of a TextBlock string.
inline constexpr uint16_t kTextBlockMarker = 0xFFFF;

class TextOutput {
 public:
  explicit TextOutput(Interp& z);

  TextWindow& Window() { return w_; }
  // The window becomes the whole screen of the current text mode; the cursor
  // is taken from the BIOS.
  void ResetTextWindow();
  // Writes into the window; codes below controlLimit are control characters.
  void WindowWrite(std::string_view text, uint8_t controlLimit);
  // MON: output into the monochrome text memory at B000h.
  void MonoWrite(std::string_view text);
  void SetBiosCursor();
  // CLS on a text screen: every cell blank in the attribute, cursor home.
  void ClearScreen();

  void TClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void TBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t style, bool fill);
  std::string TGet(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void TPut(int32_t x, int32_t y, std::string_view block);
  void TText(int32_t row, int32_t column, std::string_view text);
  void Mode(int32_t n);

  // The text cursor relative to the window (VTAB, HTAB, CRSLIN, CRSCOL): a
  // negative value or one beyond the window's edge goes to its last row or
  // column; the hardware cursor follows.
  void SetCursorRow(int32_t row);
  void SetCursorColumn(int32_t column);
  int32_t CursorRow();
  int32_t CursorColumn();

  // Engine settings the number and date output reads.
  uint8_t defnum = 15;
  bool monthFirst = false;    // DateOrder
  char decimalPoint = '.';    // NumberSeparators
  char thousands = ',';

 private:
  void EnsureWindow();
  void LineFeed();
  void StoreCell(uint16_t column, uint16_t row, uint8_t ch, uint8_t attr);

  Interp& z_;
  TextWindow w_;
  bool ready_ = false;
  uint16_t monoColumn_ = 0, monoRow_ = 0;
};

// Registers the output statements' and PRINT items' handlers.
void RegisterOutputHandlers(Engine& e);
// Registers the text-screen statements' and the text cursor's handlers.
void RegisterTextStatementHandlers(Engine& e);
// Registers PRINT USING's handlers (called by RegisterTextStatementHandlers).
void RegisterPrintUsingHandlers(Engine& e);

}  // namespace zel::engine
