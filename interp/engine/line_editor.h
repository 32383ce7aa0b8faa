// Keyboard input of running programs: EditLine (the one-line editor in the
// text window with its five-line history), the keyboard items of INPUT with
// the "? " prompt and the retry, FORM INPUT, INPUT$(n) and INKEY$.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "interp/engine/number_scan.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

// InputHistory: slots of 100 bytes, at most 99 characters and a zero each.
inline constexpr unsigned kHistorySlots = 5;
inline constexpr unsigned kHistorySlotBytes = 100;

class LineEditor {
 public:
  explicit LineEditor(Interp& z) : z_(z) {}

  // EditLine(max): edits text (the default text, cut to max characters) at
  // the text cursor on the current channel ("CON:" or "VID:") until CR or LF;
  // returns the entered line. The current channel is "CON:" afterwards.
  std::string EditLine(uint16_t max, std::string_view text = {});
  // EditorLineInput: the editor's direct-mode line, at most 200 characters,
  // with the history keys.
  std::string EditorLineInput(std::string_view text = {});

  // The history slot at a slot offset (0, 100, ... 400), for the editor and tests.
  std::string HistorySlot(uint16_t offset) const;
  uint16_t StorePosition() const { return storePos_; }

  // HistoryKeysEnabled: Up and Down browse the history (direct mode only).
  bool historyKeysEnabled = false;
  // EditCursorShown: the cell under the edit position is drawn with the two
  // colours exchanged.
  bool editCursorShown = false;
  // InputPromptFlag: "? " before the next keyboard line of this INPUT.
  bool inputPromptFlag = false;

  // The end of an INPUT statement: the pending line and the prompt flag go.
  void EndInputStatement();

 private:
  void StoreHistoryLine();
  void RecallHistoryLine();
  void RedrawEditLine();
  uint16_t ReadKey();
  void Bell();

  Interp& z_;
  std::array<std::array<char, kHistorySlotBytes>, kHistorySlots> history_{};
  uint16_t storePos_ = 0;   // slot offset the next accepted line goes to
  uint16_t browsePos_ = 0;  // slot offset Up/Down recalled last
  // The line being edited.
  std::string line_;
  uint16_t max_ = 0;
  uint16_t pos_ = 0;
  int32_t startColumn_ = 0, startRow_ = 0;  // start cell, window-relative
  uint8_t startOutputColumn_ = 0;
  size_t drawn_ = 0;  // cells the last redraw left showing
};

// One INPUT item from the keyboard: from the pending line, or a new line
// (after "? " when the prompt flag is set).
std::string NextKeyboardItem(Interp& z);
// A numeric INPUT item from the keyboard: a text without a number rings the
// bell and asks for a new line.
NumberText KeyboardNumberItem(Interp& z);

// SetCursorFromOffset(offset, startRow): the text cursor on the cell offset
// characters on from the left column of window row startRow, continuing on
// the following window lines.
void SetCursorFromOffset(Interp& z, int32_t offset, int32_t startRow);

// INPUT's prompt marker, FORM INPUT, INPUT$(n) and INKEY$.
void RegisterKeyboardInputHandlers(Engine& e);

}  // namespace zel::engine
