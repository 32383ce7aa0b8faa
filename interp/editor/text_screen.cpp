// Direct text video output, key and mouse input, and the menu-bar clock.
#include "interp/editor/text_screen.h"

#include "interp/engine/time_text.h"
#include "interp/interp.h"

namespace zel::editor {

namespace {
// Linear addresses of the BIOS words at 40:1Ah and 40:1Ch: 40h * 16 + 1Ah = 41Ah.
constexpr uint32_t kKeyBufferHead = 0x41A;
constexpr uint32_t kKeyBufferTail = 0x41C;
}  // namespace

// The handler captures this object, so it is removed before the object goes. The vector is put
// back only while it still points at this handler; one hooked later keeps its place.
TextScreen::~TextScreen() {
  if (!clockHooked_) return;
  if (z_.m.GetVector(0x1C) == clockHandler_) z_.m.SetVector(0x1C, savedTick_);
  z_.m.RemoveHandler(clockHandler_);
}

// A zero width becomes 80 and fewer than 3 rows become 25, so that TextRows(), which is rows_ - 2,
// is at least 1.
void TextScreen::SetGeometry(uint16_t segment, uint16_t width, uint16_t rows) {
  segment_ = segment;
  width_ = width ? width : 80;
  rows_ = rows >= 3 ? rows : 25;
}

void TextScreen::SetPosition(int column, int screenRow) {
  column_ = column;
  row_ = screenRow;
}

void TextScreen::TextColour() { attribute_ = z_.settings.editorColours[0]; }
void TextScreen::MenuColour() { attribute_ = z_.settings.editorColours[1]; }

// The current attribute is the only record of whether text or menu colours are in use, so the
// choice is made by comparing it with colour 1.
void TextScreen::HighlightOn() {
  const auto& c = z_.settings.editorColours;
  attribute_ = attribute_ == c[0] ? c[2] : c[3];
}

void TextScreen::HighlightOff() {
  const auto& c = z_.settings.editorColours;
  attribute_ = attribute_ == c[3] ? c[1] : c[0];
}

// Two bytes a cell, character low and attribute high: at width 80, column 5 of row 1 lies at (80 +
// 5) * 2 = 170. Unlike in PutCell, the position is not checked.
uint16_t TextScreen::Cell(int column, int screenRow) const {
  return z_.m.Mem().Read16(pc::FarPtr(segment_, static_cast<uint16_t>((screenRow * width_ + column) * 2)));
}

void TextScreen::PutCell(int column, int screenRow, uint8_t ch, uint8_t attribute) {
  if (column < 0 || column >= width_ || screenRow < 0 || screenRow >= rows_) return;
  pc::FarPtr at(segment_, static_cast<uint16_t>((screenRow * width_ + column) * 2));
  z_.m.Mem().Write8(at, ch);
  z_.m.Mem().Write8(at + 1, attribute);
}

void TextScreen::PutText(std::string_view text) {
  for (char c : text) {
    if (c == '\0') break;
    if (column_ >= width_) break;
    // The column advances even where PutCell drops the cell, so text begun at column -2 shows from
    // its third character.
    PutCell(column_, row_, static_cast<uint8_t>(c), attribute_);
    ++column_;
  }
}

void TextScreen::ClearToLineEnd() {
  while (column_ < width_) {
    PutCell(column_, row_, ' ', attribute_);
    ++column_;
  }
}

void TextScreen::InsertTextRow() {
  // Rows from the output row down to the last text row move down by one.
  int last = rows_ - 2;
  pc::Memory& mem = z_.m.Mem();
  uint16_t rowBytes = static_cast<uint16_t>(width_ * 2);
  // The copy runs from the bottom up so that a row is read before it is overwritten. With 25 rows
  // and row_ 5, row 22 goes to 23 first and row 5 to 6 last; row 5 keeps its content.
  for (int r = last; r > row_; --r)
    mem.Move(pc::FarPtr(segment_, static_cast<uint16_t>(r * rowBytes)),
             pc::FarPtr(segment_, static_cast<uint16_t>((r - 1) * rowBytes)), rowBytes);
}

void TextScreen::DeleteTextRow() {
  // Rows below the output row move up by one; the last text row keeps its content.
  int last = rows_ - 2;
  pc::Memory& mem = z_.m.Mem();
  uint16_t rowBytes = static_cast<uint16_t>(width_ * 2);
  // Top down here, for the same reason; the output row's own content is lost.
  for (int r = row_; r < last; ++r)
    mem.Move(pc::FarPtr(segment_, static_cast<uint16_t>(r * rowBytes)),
             pc::FarPtr(segment_, static_cast<uint16_t>((r + 1) * rowBytes)), rowBytes);
}

void TextScreen::ShowCursor() {
  pc::Regs r;
  r.SetAH(0x02);
  r.SetBH(0);
  r.SetDH(static_cast<uint8_t>(row_));
  r.SetDL(static_cast<uint8_t>(column_));
  z_.m.Int(0x10, r);
  pc::Regs s;
  s.SetAH(0x01);
  s.SetCX(0x0607);
  z_.m.Int(0x10, s);
  z_.mouse.ShowPointer();
}

void TextScreen::HideCursor() {
  z_.mouse.HidePointer();
  pc::Regs r;
  r.SetAH(0x01);
  r.SetCX(0xFFFF);
  z_.m.Int(0x10, r);
}

// 48E0h becomes 4800h, while 00E0h, which has no scan code, stays a character.
uint16_t TextScreen::ConvertEnhanced(uint16_t key) const {
  // The grey cursor keys act like the keypad ones.
  if (z_.settings.enhancedKeyboard && (key & 0xFF) == 0xE0 && (key >> 8) != 0) return key & 0xFF00;
  return key;
}

uint16_t TextScreen::KeyWaiting() {
  pc::Regs r;
  r.SetAH(z_.settings.enhancedKeyboard ? 0x11 : 0x01);
  r.SetZero(true);  // a BIOS that does not answer reads as "no key"
  z_.m.Int(0x16, r);
  if (r.Zero()) return 0;
  return ConvertEnhanced(r.AX());
}

// The test comes first because the BIOS read functions 00h and 10h wait when no key is there.
uint16_t TextScreen::ReadKeyIfAny() {
  pc::Regs t;
  t.SetAH(z_.settings.enhancedKeyboard ? 0x11 : 0x01);
  t.SetZero(true);
  z_.m.Int(0x16, t);
  if (t.Zero()) return 0;
  pc::Regs r;
  r.SetAH(z_.settings.enhancedKeyboard ? 0x10 : 0x00);
  z_.m.Int(0x16, r);
  return ConvertEnhanced(r.AX());
}

void TextScreen::DrainKeyboard() {
  // Whatever waits in the BIOS keyboard buffer is dropped: the head is set to
  // the tail (40:1Ah, 40:1Ch). Keys still to come are not waited for.
  pc::Memory& mem = z_.m.Mem();
  mem.Write16(kKeyBufferHead, mem.Read16(kKeyBufferTail));
}

void TextScreen::ReadMouseIntoCache(uint16_t& buttons) {
  screen::MouseState s = z_.mouse.Read();
  buttons = s.buttons;
  mouseColumn_ = s.x / 8;
  // The bracket comes to 1, the menu bar's row: y = 0 gives -1 and y = 8 gives text row 0.
  mouseRow_ = s.y / 8 - (rows_ - 1 - TextRows());
}

uint16_t TextScreen::PollMouse() {
  if (KeyWaiting()) return 0;
  if (!z_.mouse.DriverPresent()) return 0;
  uint16_t buttons = 0;
  ReadMouseIntoCache(buttons);
  // Recording the buttons keeps GetKeyOrMouse from reporting the same press again.
  mouseButtons_ = buttons;
  return buttons;
}

uint16_t TextScreen::GetKeyOrMouse() {
  pc::Regs idle;
  z_.m.Int(0x28, idle);
  pc::Regs mux;
  mux.SetAX(0x1680);
  z_.m.Int(0x2F, mux);
  for (;;) {
    pc::Regs t;
    t.SetAH(z_.settings.enhancedKeyboard ? 0x11 : 0x01);
    t.SetZero(true);
    z_.m.Int(0x16, t);
    if (!t.Zero()) {
      pc::Regs r;
      r.SetAH(z_.settings.enhancedKeyboard ? 0x10 : 0x00);
      z_.m.Int(0x16, r);
      uint16_t key = ConvertEnhanced(r.AX());
      // 0000h is what Ctrl-Break leaves in the buffer; it is no mouse press.
      if (key != 0) return key;
      continue;
    }
    if (!z_.mouse.DriverPresent()) continue;
    screen::MouseState s = z_.mouse.Read();
    // Only a change counts, so a button still held from an earlier call is not a new press. A
    // release is recorded without returning, which lets the next press be seen.
    if (s.buttons != mouseButtons_) {
      mouseButtons_ = s.buttons;
      mouseColumn_ = s.x / 8;
      mouseRow_ = s.y / 8 - (rows_ - 1 - TextRows());
      if (s.buttons != 0) return 0;
    }
  }
}

void TextScreen::Beep() {
  pc::Regs r;
  r.SetAH(0x0E);
  r.SetAL(0x07);
  r.SetBH(0);
  z_.m.Int(0x10, r);
}

// --- the clock ------------------------------------------------------------------------

std::array<char, 8> TextScreen::ClockText() const {
  auto two = [](uint8_t v, char* at) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  std::array<char, 8> t{};
  two(hours_, &t[0]);
  t[2] = ':';
  two(minutes_, &t[3]);
  t[5] = ':';
  two(seconds_, &t[6]);
  return t;
}

void TextScreen::HookClockTick() {
  if (clockHooked_) return;
  pc::Machine& m = z_.m;
  pc::Regs r;
  r.SetAX(0x351C);
  m.Int(0x21, r);
  savedTick_ = pc::FarPtr(r.es, r.BX());
  engine::TimeOfDay now = engine::ReadTimeOfDay(m);
  hours_ = now.hours;
  minutes_ = now.minutes;
  seconds_ = now.seconds;
  clockSegment_ = segment_;
  // Time and counters are set before the vector, since a tick may come as soon as it is changed. A
  // count of 1 makes the first tick under the menu bar advance and draw the clock.
  secondCounter_ = 1;
  fiveSecondCounter_ = 5;
  longCounter_ = 31;
  clockHandler_ = m.AddHandler("zelbasic editor clock", [this](pc::Regs& regs) { ClockTick(regs); });
  pc::Regs s;
  s.SetAX(0x251C);
  s.ds = clockHandler_.seg;
  s.SetDX(clockHandler_.off);
  m.Int(0x21, s);
  clockHooked_ = true;
}

void TextScreen::UnhookClockTick() {
  if (!clockHooked_) return;
  pc::Regs r;
  r.SetAX(0x251C);
  r.ds = savedTick_.seg;
  r.SetDX(savedTick_.off);
  // The vector goes back before the handler is removed, so it does not point at a handler that is
  // gone.
  z_.m.Int(0x21, r);
  z_.m.RemoveHandler(clockHandler_);
  clockHooked_ = false;
}

void TextScreen::ClockTick(pc::Regs& r) {
  pc::Memory& mem = z_.m.Mem();
  // The marker is tested first, so the countdown stands still and no digits are written while
  // another screen shows.
  if (mem.Read8(pc::FarPtr(clockSegment_, kClockCheckColumn * 2)) == kMenuBarMarker && --secondCounter_ == 0) {
    secondCounter_ = 18;
    // The timer runs at about 18.2065 ticks a second. Four seconds of 18 ticks and one of 19 make
    // 91 in five seconds; one extra tick in 31 such periods gives 31 * 91 + 1 = 2822 ticks in 155
    // seconds.
    if (--fiveSecondCounter_ == 0) {
      secondCounter_ = 19;
      fiveSecondCounter_ = 5;
      if (--longCounter_ == 0) {
        secondCounter_ = 20;
        longCounter_ = 31;
      }
    }
    if (++seconds_ == 60) {
      seconds_ = 0;
      if (++minutes_ == 60) {
        minutes_ = 0;
        if (++hours_ == 24) hours_ = 0;
      }
    }
    std::array<char, 8> t = ClockText();
    for (uint16_t i = 0; i < 8; ++i)
      mem.Write8(pc::FarPtr(clockSegment_, static_cast<uint16_t>((kClockColumn + i) * 2)), static_cast<uint8_t>(t[i]));
  }
  // The earlier handler runs on each tick, whether or not the clock was drawn.
  z_.m.CallFar(savedTick_, r);
}

}  // namespace zel::editor
