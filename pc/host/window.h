// The window front end (--display=sdl): every video mode drawn pixel exact and
// scaled into a window with the 4:3 shape of a PC display, keys and mouse from
// the window, host time. Built only when SDL2 was found (ZEL_HAVE_SDL2); the
// rest of the program reaches it through these functions alone.
#pragma once

#include <memory>
#include <string>

#include "pc/host/frontend.h"

namespace pc::host {

// Whether a desktop display seems to be there (DISPLAY or WAYLAND_DISPLAY set).
bool DesktopDisplayPresent();

#ifdef ZEL_HAVE_SDL2
// Opens the window, titled with the program's name. Throws std::runtime_error
// when no window can be opened.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(Machine& m, const std::string& title);
#endif

}  // namespace pc::host
