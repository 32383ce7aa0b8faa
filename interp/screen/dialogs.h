// The dialog glue the editor uses: alert boxes, the default extension rule of
// file names and the search of the program line that holds a code address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::screen {

// One button of an alert: its label without the '_', the hot letter (upper
// case) and where it stands in the label (-1: none).
struct AlertButton {
  std::string label;
  int hotIndex = -1;
  uint8_t hotLetter = 0;
};

// The alert's lines: '|' separates them, '\' puts the next character in as it is.
std::vector<std::string> SplitAlertText(const std::string& text);
// The buttons: '|' separates them, '_' marks the next character as hot letter.
std::vector<AlertButton> SplitAlertButtons(const std::string& buttons);

// Shows an alert (icon 0-3, '|' separated lines and buttons) as a framed box
// centred on the text screen shown now, waits for a choice and returns the
// chosen button (1 = leftmost), 0 for Esc, for a box without buttons and for a
// box that does not fit. Enter takes the selected button (the default at the
// start), a hot letter its button, Left/Right move the selection. The cells
// under the box are restored. The icon is not drawn on text screens; on
// graphics screens the box is not drawn yet (the keys still decide).
int ShowAlert(Interp& z, int icon, const std::string& text, int defaultButton, const std::string& buttons);

// The file name with its extension decided: none gets ext; the program-file and
// listing extensions are exchanged for the one asked for; any other stays.
std::string ForceExtension(const std::string& path, const std::string& ext);

// The line (counted from 0 over the whole program) whose code holds the address,
// or -1; codeOffset receives the code offset of the entry where the search stopped.
int32_t FindBlockLine(Interp& z, pc::FarPtr address, uint16_t* codeOffset = nullptr);

}  // namespace zel::screen
