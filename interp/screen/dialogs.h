// The dialog glue the editor uses: alert boxes, the default extension rule of
// file names and the search of the program line that holds a code address.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::screen {

// Shows an alert (icon 0-3, '|' separated lines and buttons) and returns the
// chosen button, 0 for Esc. Until the alert box exists it answers at once with
// the default button.
int ShowAlert(Interp& z, int icon, const std::string& text, int defaultButton, const std::string& buttons);

// The file name with its extension decided: none gets ext; the program-file and
// listing extensions are exchanged for the one asked for; any other stays.
std::string ForceExtension(const std::string& path, const std::string& ext);

// The line (counted from 0 over the whole program) whose code holds the address,
// or -1; codeOffset receives the code offset of the entry where the search stopped.
int32_t FindBlockLine(Interp& z, pc::FarPtr address, uint16_t* codeOffset = nullptr);

}  // namespace zel::screen
