// What the window front end needs to know before SDL2 is asked: whether a
// desktop display is there at all.
#include "pc/host/window.h"

#include <cstdlib>

namespace pc::host {

bool DesktopDisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace pc::host
