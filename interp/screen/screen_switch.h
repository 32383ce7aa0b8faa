// The switch between the editor's text screen and the program's screen, and
// the editor's number of text rows.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::screen {

class ScreenSwitch {
 public:
  explicit ScreenSwitch(Interp& z) : z_(z) {}

  // Start-up: the save block (without it ZELBASIC ends with -1), text mode 3,
  // the editor clock.
  void InitScreenSwitch();
  bool Initialised() const { return initialised_; }
  // The editor takes the screen: the program's text screen is kept in the save
  // block and text mode 3 is set with the video memory kept.
  void EnterEditorScreen();
  // The program gets its screen back (nothing when it is already shown).
  void EnterProgramScreen();
  // Exit: the program's mode is forgotten (text mode 3) and its screen entered.
  void EnterTextProgramScreen();
  // The editor's rows (25, or 43/50 with the 8x8 font on EGA/VGA) and width.
  void SetEditorRows();

  void SetTallRequest(bool on) { tallRequest_ = on; }
  bool TallRequest() const { return tallRequest_; }
  bool ProgramScreenShown() const { return programScreenShown_; }
  uint8_t RememberedMode() const { return rememberedMode_; }

 private:
  uint16_t SavedTextBytes() const;

  Interp& z_;
  bool initialised_ = false;
  pc::FarPtr saveBlock_;
  uint16_t savedBytes_ = 0;
  bool egaVga_ = false;
  bool tallRequest_ = false;
  bool programScreenShown_ = true;
  uint8_t rememberedMode_ = 3;
};

}  // namespace zel::screen
