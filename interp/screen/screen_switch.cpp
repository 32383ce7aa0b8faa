// Editor and program screens. Text screens are saved and restored here; the
// graphics parts of the saves come with the graphics drivers.
#include "interp/screen/screen_switch.h"

#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::screen {

namespace {
// Swaps one physical screen between editor and program. Entering the editor copies the program's
// text cells to a far block and remembers its mode; entering the program sets that mode and copies
// the cells back. InitScreenSwitch must run first, after adapter detection, because it allocates
// the block and caches egaVga_.
constexpr uint32_t kBiosRowsMinusOne = 0x484;
}

void ScreenSwitch::InitScreenSwitch() {
  saveBlock_ = engine::FarAlloc(z_.m, 16);
  if (saveBlock_.IsNull()) z_.life.ShutDown(-1);
  initialised_ = true;
  z_.video.SetScreenMode(3, false);
  programScreenShown_ = false;
  z_.text.HookClockTick();
  tallRequest_ = false;
  egaVga_ = z_.video.IsEgaVga();
}

uint16_t ScreenSwitch::SavedTextBytes() const {
  return static_cast<uint16_t>(z_.video.TextRows() * z_.video.TextColumns() * 2u);
}

void ScreenSwitch::EnterEditorScreen() {
  programScreenShown_ = false;
  z_.text.HookClockTick();
  z_.mouse.HidePointer();
  uint8_t mode = z_.video.Mode();
  rememberedMode_ = static_cast<uint8_t>(mode | 0x80);
  // Cleared first, so that when the block cannot grow nothing is restored later; the old block
  // stays owned.
  savedBytes_ = 0;
  if ((mode & 0x7F) <= 7) {
    uint16_t bytes = SavedTextBytes();
    pc::FarPtr block = engine::FarRealloc(z_.m, saveBlock_, bytes);
    if (!block.IsNull()) {
      saveBlock_ = block;
      z_.m.Mem().Move(saveBlock_, pc::FarPtr(z_.video.TextSegment(), 0), bytes);
      savedBytes_ = bytes;
    }
  }
  z_.video.SetScreenMode(0x83, true);
}

void ScreenSwitch::EnterProgramScreen() {
  if (programScreenShown_) return;
  programScreenShown_ = true;
  z_.text.UnhookClockTick();
  z_.mouse.HidePointer();
  z_.video.SetScreenMode(rememberedMode_, true);
  if ((rememberedMode_ & 0x7F) <= 7 && savedBytes_ != 0) {
    // The mode set may bring fewer rows than were saved: 80x50 saved 8000 bytes, but 80x25 takes
    // only 4000.
    uint16_t bytes = std::min(savedBytes_, SavedTextBytes());
    z_.m.Mem().Move(pc::FarPtr(z_.video.TextSegment(), 0), saveBlock_, bytes);
  }
}

void ScreenSwitch::EnterTextProgramScreen() {
  // Without this the call below would return at once when the program screen is already shown.
  programScreenShown_ = false;
  rememberedMode_ = 3;
  EnterProgramScreen();
}

void ScreenSwitch::SetEditorRows() {
  pc::Machine& m = z_.m;
  uint16_t width = z_.video.TextColumns();
  uint16_t rows = z_.video.TextRows();
  if (egaVga_) {
    auto loadFont = [&](uint16_t function) {
      pc::Regs r;
      r.SetAX(function);
      r.SetBL(0);
      m.Int(0x10, r);
    };
    auto biosRows = [&] { return static_cast<uint16_t>(m.Mem().Read8(kBiosRowsMinusOne) + 1); };
    if (tallRequest_) {
      loadFont(0x1112);
    } else {
      pc::Regs r;
      r.SetAX(0x1A00);
      m.Int(0x10, r);
      loadFont(r.AL() == 0x1A ? 0x1114 : 0x1111);
    }
    // A font too tall for the scan lines gives too few rows: 350 lines hold 21 rows of 8x16 but 25
    // of 8x14.
    if (biosRows() < 25) {
      loadFont(0x1111);
      if (biosRows() < 25) loadFont(0x1112);
    }
    rows = biosRows();
  }
  z_.text.SetGeometry(z_.video.TextSegment(), width, rows);
  // The driver counts 8 units per text row, so 25 rows give 0 to 192.
  z_.mouse.SetVerticalRange(0, static_cast<uint16_t>((rows - 1) * 8));
}

}  // namespace zel::screen
