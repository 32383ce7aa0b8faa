// ZELXPAND's text console through int 10h: 0Fh (mode, columns, page), 03h and
// 02h (cursor), 09h (character with attribute) and 06h (scroll up).
#include "tools/zelxpand/console.h"

#include "pc/machine.h"

namespace zelxpand {

Console::Place Console::Where() {
  pc::Regs r;
  r.SetAH(0x0F);
  m_.Int(0x10, r);
  Place p{};
  p.page = r.BH();
  p.cols = r.AH() ? r.AH() : 80;
  // Rows less one, as the EGA and VGA BIOS keep it; older adapters have 25 rows.
  uint8_t rowsLess1 = m_.Mem().Read8(pc::FarPtr(0x40, 0x84));
  p.lastRow = rowsLess1 ? rowsLess1 : 24;
  r = {};
  r.SetAH(0x03);
  r.SetBH(p.page);
  m_.Int(0x10, r);
  p.row = r.DH() > p.lastRow ? p.lastRow : r.DH();
  p.col = r.DL() >= p.cols ? static_cast<uint8_t>(p.cols - 1) : r.DL();
  return p;
}

void Console::SetCursor(const Place& p) {
  pc::Regs r;
  r.SetAH(0x02);
  r.SetBH(p.page);
  r.SetDH(p.row);
  r.SetDL(p.col);
  m_.Int(0x10, r);
}

void Console::LineFeed(Place& p) {
  if (p.row < p.lastRow) {
    ++p.row;
    return;
  }
  pc::Regs r;
  r.SetAX(0x0601);
  r.SetBH(kLowIntensity);
  r.SetCX(0);
  r.SetDH(p.lastRow);
  r.SetDL(static_cast<uint8_t>(p.cols - 1));
  m_.Int(0x10, r);
}

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  Place p = Where();
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == '\r') {
      p.col = 0;
    } else if (c == '\n') {
      LineFeed(p);
    } else {
      SetCursor(p);
      pc::Regs r;
      r.SetAH(0x09);
      r.SetAL(c);
      r.SetBH(p.page);
      r.SetBL(attribute_);
      r.SetCX(1);
      m_.Int(0x10, r);
      if (++p.col == p.cols) {
        p.col = 0;
        LineFeed(p);
      }
    }
  }
  SetCursor(p);
}

void Console::ClearToEndOfLine() {
  Place p = Where();
  pc::Regs r;
  r.SetAH(0x09);
  r.SetAL(' ');
  r.SetBH(p.page);
  r.SetBL(attribute_);
  r.SetCX(static_cast<uint16_t>(p.cols - p.col));
  m_.Int(0x10, r);
}

void Console::CursorUp(int n) {
  Place p = Where();
  p.row = static_cast<uint8_t>(p.row >= n ? p.row - n : 0);
  p.col = 0;
  SetCursor(p);
}

void Console::CursorDown(int n) {
  Place p = Where();
  p.col = 0;
  for (int i = 0; i < n; ++i) LineFeed(p);
  SetCursor(p);
}

}  // namespace zelxpand
