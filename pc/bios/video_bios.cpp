// The video BIOS, int 10h: mode sets with the data-area geometry, cursor and
// pages, scrolling, character and teletype output, the EGA/VGA palette, DAC and
// font services, adapter information and string output. It programs the
// adapter through its ports and video memory, as a ROM BIOS does. The drawing
// in graphics modes (pixels, characters, scrolling) is in video_graphics.cpp.
#include <algorithm>
#include <vector>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/font_data.h"
#include "pc/machine.h"
#include "pc/video/adapter.h"
#include "pc/video/vga.h"

namespace pc {

namespace {

// What a mode set writes into the data area.
struct BiosMode {
  uint8_t mode;
  bool text;
  uint8_t cols;
  uint8_t rows;        // graphics modes; text rows come from the scan lines
  uint8_t charHeight;  // graphics modes (the font vector 43h points at)
  uint16_t regen;      // bytes per page (25-row text)
  uint8_t modeControl;  // 40:65h, the CGA/MDA mode register value
  uint8_t palette;      // 40:66h, the CGA colour select value
};

constexpr BiosMode kBiosModes[] = {
    {0x00, true, 40, 25, 0, 0x0800, 0x2C, 0x30},  {0x01, true, 40, 25, 0, 0x0800, 0x28, 0x30},
    {0x02, true, 80, 25, 0, 0x1000, 0x2D, 0x30},  {0x03, true, 80, 25, 0, 0x1000, 0x29, 0x30},
    {0x04, false, 40, 25, 8, 0x4000, 0x2A, 0x30}, {0x05, false, 40, 25, 8, 0x4000, 0x2E, 0x30},
    {0x06, false, 80, 25, 8, 0x4000, 0x1E, 0x3F}, {0x07, true, 80, 25, 0, 0x1000, 0x29, 0x30},
    {0x0D, false, 40, 25, 8, 0x2000, 0x29, 0x30}, {0x0E, false, 80, 25, 8, 0x4000, 0x29, 0x30},
    {0x0F, false, 80, 25, 14, 0x8000, 0x29, 0x30}, {0x10, false, 80, 25, 14, 0x8000, 0x29, 0x30},
    {0x11, false, 80, 30, 16, 0xA000, 0x29, 0x30}, {0x12, false, 80, 30, 16, 0xA000, 0x29, 0x30},
    {0x13, false, 40, 25, 8, 0xFA00, 0x29, 0x30},
};

const BiosMode* FindBiosMode(uint8_t mode) {
  for (const BiosMode& m : kBiosModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// The ROM font of a character height (8, 14 or 16 lines).
const uint8_t* RomFont(uint8_t height) {
  switch (height) {
    case 14: return kFont8x14.data();
    case 16: return kFont8x16.data();
    default: return kFont8x8.data();
  }
}

FarPtr VideoRomFont(uint8_t height) {
  switch (height) {
    case 14: return rom::kVideoFont8x14;
    case 16: return rom::kVideoFont8x16;
    default: return rom::kVideoFont8x8;
  }
}

constexpr uint16_t kBeepCount = 1331;  // PIT channel 2 divisor: about 896 Hz
constexpr uint8_t kBeepTicks = 9;      // about half a second

}  // namespace

// --- helpers ---------------------------------------------------------------------

bool Bios::EgaVga() const {
  const AdapterKind k = m_.video().Kind();
  return k == AdapterKind::kEga || k == AdapterKind::kVga;
}

bool Bios::Vga() const { return m_.video().Kind() == AdapterKind::kVga; }

uint8_t Bios::EgaMemoryCode() const {
  if (!EgaVga()) return 0;
  const uint16_t kb = static_cast<const VgaAdapter&>(m_.video()).MemoryKb();
  return static_cast<uint8_t>(kb / 64 - 1);
}

bool Bios::TextMode() const {
  const uint8_t mode = B(bda::kVideoMode);
  return mode <= 3 || mode == 7;
}

uint16_t Bios::TextSegment() const { return B(bda::kVideoMode) == 7 ? 0xB000 : 0xB800; }

uint8_t Bios::LastRow() const { return B(bda::kRowsMinus1); }

void Bios::CrtcOut(uint8_t index, uint8_t value) {
  const uint16_t port = m_.video().CrtcPort();
  m_.Io().Out8(port, index);
  m_.Io().Out8(static_cast<uint16_t>(port + 1), value);
}

uint8_t Bios::CrtcIn(uint8_t index) {
  const uint16_t port = m_.video().CrtcPort();
  m_.Io().Out8(port, index);
  return m_.Io().In8(static_cast<uint16_t>(port + 1));
}

// The attribute controller: reading the status port resets its flip-flop to
// "index"; setting bit 5 of the index afterwards gives the palette back to the
// display.
void Bios::AttrOut(uint8_t index, uint8_t value) {
  IoBus& io = m_.Io();
  io.In8(static_cast<uint16_t>(m_.video().CrtcPort() + 6));
  io.Out8(0x3C0, index);
  io.Out8(0x3C0, value);
  io.Out8(0x3C0, 0x20);
}

uint8_t Bios::AttrIn(uint8_t index) {
  IoBus& io = m_.Io();
  const uint16_t status = static_cast<uint16_t>(m_.video().CrtcPort() + 6);
  io.In8(status);
  io.Out8(0x3C0, index);
  const uint8_t v = io.In8(0x3C1);
  io.In8(status);
  io.Out8(0x3C0, 0x20);
  return v;
}

FarPtr Bios::Cell(uint8_t page, uint8_t row, uint8_t col) const {
  const uint32_t off = uint32_t(page) * W(bda::kRegenSize) + (uint32_t(row) * W(bda::kColumns) + col) * 2;
  return FarPtr(TextSegment(), static_cast<uint16_t>(off));
}

// --- modes -------------------------------------------------------------------------

void Bios::SetVideoMode(uint8_t al) {
  VideoAdapter& video = m_.video();
  const bool egaVga = EgaVga();
  const uint8_t mode = al & 0x7F;
  const bool keep = egaVga && (al & 0x80);
  const BiosMode* bm = FindBiosMode(mode);
  if (!bm || !video.Supports(mode)) return;  // nothing changes

  if (Vga() && bm->text) {
    // The scan lines chosen by int 10h AH=12h BL=30h (40:89h bits 7 and 4).
    const uint8_t f = B(bda::kVgaFlags);
    video.SelectTextScanLines((f & 0x80) ? 200 : (f & 0x10) ? 400 : 350);
  }
  video.SetMode(mode, keep);

  uint8_t rows = bm->rows;
  uint8_t height = bm->charHeight;
  if (bm->text) {
    height = static_cast<uint8_t>((CrtcIn(0x09) & 0x1F) + 1);
    const uint16_t lines = video.TextScanLines();
    rows = static_cast<uint8_t>(egaVga ? lines / height : 25);
  }
  SetB(bda::kVideoMode, mode);
  SetW(bda::kColumns, bm->cols);
  SetW(bda::kRegenSize, bm->regen);
  SetW(bda::kPageStart, 0);
  for (uint16_t p = 0; p < 8; ++p) SetW(static_cast<uint16_t>(bda::kCursorPos + 2 * p), 0);
  SetB(bda::kActivePage, 0);
  SetW(bda::kCrtcPort, video.CrtcPort());
  SetB(bda::kModeControl, bm->modeControl);
  SetB(bda::kPalette, bm->palette);
  SetB(bda::kRowsMinus1, static_cast<uint8_t>(rows - 1));
  SetW(bda::kCharHeight, height);

  if (egaVga) {
    SetB(bda::kEgaInfo, static_cast<uint8_t>((B(bda::kEgaInfo) & 0x7F) | (keep ? 0x80 : 0x00)));
    if (bm->text) video.LoadFont(0, 0, 256, height, RomFont(height));
    m_.SetVector(0x43, VideoRomFont(height));
  }
  CrtcOut(0x0C, 0);
  CrtcOut(0x0D, 0);
  if (bm->text) SetCursorShape(mode == 7 ? 0x0B0C : 0x0607);
  SyncCursor();
}

// The cursor shape: CH start line (bit 5 hides the cursor), CL end line. On an
// EGA/VGA with emulation on (40:87h bit 0 clear), a shape given for 8-line
// characters is moved to the taller character cell.
void Bios::SetCursorShape(uint16_t cx) {
  SetW(bda::kCursorShape, cx);
  uint8_t start = Hi(cx);
  uint8_t end = Lo(cx);
  const uint8_t height = static_cast<uint8_t>(W(bda::kCharHeight));
  if (EgaVga() && !(B(bda::kEgaInfo) & 0x01) && height > 8 && !(start & 0x20) &&
      (start & 0x1F) < 8 && (end & 0x1F) < 8) {
    auto scale = [height](uint8_t line) {
      return static_cast<uint8_t>(line <= 3 ? line : line + height - 9);
    };
    start = scale(start & 0x1F);
    end = scale(end & 0x1F);
  }
  CrtcOut(0x0A, start);
  CrtcOut(0x0B, end);
}

void Bios::SetCursorPos(uint8_t page, uint8_t row, uint8_t col) {
  SetW(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)), Word(col, row));
  if (page == B(bda::kActivePage)) SyncCursor();
}

// The hardware cursor follows the active page's BIOS cursor.
void Bios::SyncCursor() {
  const uint8_t page = B(bda::kActivePage);
  const uint16_t pos = W(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
  const uint16_t addr =
      static_cast<uint16_t>(W(bda::kPageStart) / 2 + Hi(pos) * W(bda::kColumns) + Lo(pos));
  CrtcOut(0x0E, Hi(addr));
  CrtcOut(0x0F, Lo(addr));
}

void Bios::SetActivePage(uint8_t page) {
  const AdapterKind k = m_.video().Kind();
  const uint16_t regen = std::max<uint16_t>(W(bda::kRegenSize), 1);
  uint32_t pages = 1;
  if (TextMode()) {
    const uint32_t window = EgaVga() ? 0x8000 : k == AdapterKind::kCga ? 0x4000 : 0x1000;
    pages = std::min<uint32_t>(8, window / regen);
  } else if (Graphics().kind == GraphicsLayout::Kind::kPlanar) {
    // The planar modes have as many pages as fit the 64 KB of a plane.
    pages = std::min<uint32_t>(8, std::max<uint32_t>(1, 0x10000 / regen));
  }
  if (page >= pages) return;
  SetB(bda::kActivePage, page);
  const uint16_t start = static_cast<uint16_t>(page * regen);
  SetW(bda::kPageStart, start);
  // Text modes count characters (two bytes), the planar modes bytes.
  const uint16_t address = TextMode() ? static_cast<uint16_t>(start / 2) : start;
  CrtcOut(0x0C, Hi(address));
  CrtcOut(0x0D, Lo(address));
  SyncCursor();
}

// --- text output -------------------------------------------------------------------

void Bios::Scroll(bool up, uint8_t lines, uint8_t attr, uint8_t r1, uint8_t c1, uint8_t r2,
                  uint8_t c2, uint8_t page) {
  if (!TextMode()) return;
  const uint8_t cols = static_cast<uint8_t>(W(bda::kColumns));
  r2 = std::min(r2, LastRow());
  c2 = std::min<uint8_t>(c2, static_cast<uint8_t>(cols - 1));
  if (r1 > r2 || c1 > c2) return;
  const unsigned height = r2 - r1 + 1u;
  const unsigned n = (lines == 0 || lines >= height) ? height : lines;
  const size_t width = (c2 - c1 + 1u) * 2u;
  Memory& mem = m_.Mem();
  for (unsigned i = 0; i < height - n; ++i) {
    const uint8_t to = static_cast<uint8_t>(up ? r1 + i : r2 - i);
    const uint8_t from = static_cast<uint8_t>(up ? to + n : to - n);
    mem.Move(Cell(page, to, c1), Cell(page, from, c1), width);
  }
  const uint16_t blank = Word(' ', attr);
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t row = static_cast<uint8_t>(up ? r2 - i : r1 + i);
    for (uint8_t c = c1; c <= c2; ++c) mem.Write16(Cell(page, row, c), blank);
  }
}

void Bios::Beep() {
  IoBus& io = m_.Io();
  io.Out8(0x43, 0xB6);  // channel 2, low then high byte, square wave
  io.Out8(0x42, Lo(kBeepCount));
  io.Out8(0x42, Hi(kBeepCount));
  io.Out8(0x61, static_cast<uint8_t>(io.In8(0x61) | 0x03));
  beepTicks_ = kBeepTicks;  // int 8 turns the speaker off again
  ++beeps_;
}

void Bios::Teletype(uint8_t page, uint8_t ch, const uint8_t* attr) {
  if (ch == 0x07) {
    Beep();
    return;
  }
  const bool text = TextMode();
  if (!text && Graphics().kind == GraphicsLayout::Kind::kNone) return;
  const uint16_t pos = W(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
  uint8_t row = Hi(pos);
  uint8_t col = Lo(pos);
  const uint8_t cols = static_cast<uint8_t>(W(bda::kColumns));
  switch (ch) {
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default: {
      if (text) {
        const FarPtr at = Cell(page, row, col);
        m_.Mem().Write8(at, ch);
        if (attr) m_.Mem().Write8(at + 1, *attr);
      } else {
        DrawGraphicsChar(page, row, col, ch, attr ? *attr : 0x0F);
      }
      if (++col >= cols) {
        col = 0;
        ++row;
      }
      break;
    }
  }
  if (row > LastRow()) {
    // Scroll the whole page up a line; the new line takes the attribute of the
    // cell where the cursor now stands (colour 0 in graphics modes).
    row = LastRow();
    if (text) {
      const uint8_t fill = m_.Mem().Read8(Cell(page, row, col) + 1);
      Scroll(true, 1, fill, 0, 0, row, static_cast<uint8_t>(cols - 1), page);
    } else {
      ScrollGraphics(true, 1, 0, 0, 0, row, static_cast<uint8_t>(cols - 1), page);
    }
  }
  SetCursorPos(page, row, col);
}

// AH=13h: CX characters from ES:BP at row DH, column DL of page BH; AL bit 1:
// character and attribute pairs (else attribute BL); AL bit 0: the cursor stays
// after the string (else it goes back).
void Bios::WriteString(Regs& r) {
  const uint8_t page = r.BH() & 7;
  const uint16_t saved = W(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
  SetCursorPos(page, r.DH(), r.DL());
  FarPtr p(r.es, r.BP());
  const bool pairs = r.AL() & 0x02;
  for (uint16_t i = 0; i < r.CX(); ++i) {
    const uint8_t ch = m_.Mem().Read8(p);
    p = p + 1;
    uint8_t attr = r.BL();
    if (pairs) {
      attr = m_.Mem().Read8(p);
      p = p + 1;
    }
    const bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
    Teletype(page, ch, control ? nullptr : &attr);
  }
  if (!(r.AL() & 0x01)) SetCursorPos(page, Hi(saved), Lo(saved));
}

// AH=0Bh. The CGA takes the colour select value itself; an EGA/VGA BIOS
// emulates it with the attribute controller: the border (overscan) and, in the
// graphics modes, the background (palette register 0) from BL; in modes 4 and
// 5 the palette choice and the intensity bit (BL bit 4) set registers 1-3.
void Bios::SetCgaPalette(uint8_t bh, uint8_t bl) {
  uint8_t pal = B(bda::kPalette);
  if (bh == 0) pal = static_cast<uint8_t>((pal & 0xE0) | (bl & 0x1F));
  else if (bh == 1) pal = static_cast<uint8_t>((pal & ~0x20) | ((bl & 1) ? 0x20 : 0));
  else return;
  SetB(bda::kPalette, pal);
  if (m_.video().Kind() == AdapterKind::kCga) {
    m_.Io().Out8(0x3D9, pal);
    return;
  }
  if (!EgaVga()) return;
  static constexpr uint8_t kEgaColours[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  const uint8_t mode = B(bda::kVideoMode);
  const bool lines200 = mode >= 0x04 && mode <= 0x0E && mode != 0x07;  // the RGBI palette modes
  const uint8_t bright = (pal & 0x10) ? 0x10 : 0x00;
  if (bh == 0) {
    const uint8_t c = lines200 ? static_cast<uint8_t>((pal & 7) | ((pal & 8) ? 0x10 : 0)) : kEgaColours[pal & 0x0F];
    AttrOut(0x11, c);
    if (!TextMode()) AttrOut(0x00, c);
  }
  if (mode == 0x04 || mode == 0x05) {
    const bool cyan = pal & 0x20;
    for (uint8_t i = 1; i <= 3; ++i)
      AttrOut(i, static_cast<uint8_t>((cyan ? 2 * i + 1 : 2 * i) | bright));
  }
}

// --- palette and DAC (AH=10h) --------------------------------------------------------

void Bios::PaletteService(Regs& r) {
  if (!EgaVga()) return;
  const bool vga = Vga();
  IoBus& io = m_.Io();
  Memory& mem = m_.Mem();
  switch (r.AL()) {
    case 0x00:  // palette register BL := BH
      if (r.BL() < 16) AttrOut(r.BL(), r.BH());
      return;
    case 0x01:  // overscan (border) := BH
      AttrOut(0x11, r.BH());
      return;
    case 0x02: {  // all 16 palette registers and the overscan from ES:DX
      const FarPtr t(r.es, r.DX());
      for (uint8_t i = 0; i < 16; ++i) AttrOut(i, mem.Read8(t + i));
      AttrOut(0x11, mem.Read8(t + 16));
      return;
    }
    case 0x03: {  // BL=0: bright backgrounds, BL=1: blinking
      const uint8_t control = vga ? AttrIn(0x10) : (B(bda::kVideoMode) == 7 ? 0x0E : 0x08);
      const bool blink = r.BL() & 1;
      AttrOut(0x10, static_cast<uint8_t>(blink ? (control | 0x08) : (control & ~0x08)));
      SetB(bda::kModeControl,
           static_cast<uint8_t>(blink ? (B(bda::kModeControl) | 0x20) : (B(bda::kModeControl) & ~0x20)));
      return;
    }
    default:
      break;
  }
  if (!vga) return;
  switch (r.AL()) {
    case 0x07:  // read palette register BL into BH
      r.SetBH(AttrIn(r.BL() & 0x1F));
      return;
    case 0x08:  // read the overscan register into BH
      r.SetBH(AttrIn(0x11));
      return;
    case 0x09: {  // read all 16 and the overscan into ES:DX
      const FarPtr t(r.es, r.DX());
      for (uint8_t i = 0; i < 16; ++i) mem.Write8(t + i, AttrIn(i));
      mem.Write8(t + 16, AttrIn(0x11));
      return;
    }
    case 0x10:  // DAC register BX := DH red, CH green, CL blue
      io.Out8(0x3C8, r.BL());
      io.Out8(0x3C9, r.DH());
      io.Out8(0x3C9, r.CH());
      io.Out8(0x3C9, r.CL());
      return;
    case 0x12: {  // CX DAC registers from BX, three bytes each from ES:DX
      const FarPtr t(r.es, r.DX());
      io.Out8(0x3C8, r.BL());
      for (uint32_t i = 0; i < uint32_t(r.CX()) * 3; ++i) io.Out8(0x3C9, mem.Read8(t + i));
      return;
    }
    case 0x13:  // BL=0: BH = paging mode (4 or 16 pages); BL=1: BH = colour page
      if (r.BL() == 0) {
        const uint8_t control = AttrIn(0x10);
        AttrOut(0x10, static_cast<uint8_t>((r.BH() & 1) ? (control | 0x80) : (control & ~0x80)));
      } else {
        const bool sixteen = AttrIn(0x10) & 0x80;
        AttrOut(0x14, static_cast<uint8_t>(sixteen ? (r.BH() & 0x0F) : ((r.BH() & 3) << 2)));
      }
      return;
    case 0x15:  // read DAC register BX into DH, CH, CL
      io.Out8(0x3C7, r.BL());
      r.SetDH(io.In8(0x3C9));
      r.SetCH(io.In8(0x3C9));
      r.SetCL(io.In8(0x3C9));
      return;
    case 0x17: {  // read CX DAC registers from BX into ES:DX
      const FarPtr t(r.es, r.DX());
      io.Out8(0x3C7, r.BL());
      for (uint32_t i = 0; i < uint32_t(r.CX()) * 3; ++i) mem.Write8(t + i, io.In8(0x3C9));
      return;
    }
    case 0x18:  // pixel mask := BL
      io.Out8(0x3C6, r.BL());
      return;
    case 0x19:  // pixel mask into BL
      r.SetBL(io.In8(0x3C6));
      return;
    case 0x1A: {  // BL = paging mode, BH = colour page
      const uint8_t control = AttrIn(0x10);
      const uint8_t select = AttrIn(0x14);
      r.SetBL((control & 0x80) ? 1 : 0);
      r.SetBH((control & 0x80) ? (select & 0x0F) : ((select >> 2) & 3));
      return;
    }
    case 0x1B:  // CX DAC registers from BX summed to grey (30/59/11 %)
      for (uint32_t i = 0; i < r.CX(); ++i) {
        const uint8_t reg = static_cast<uint8_t>(r.BX() + i);
        io.Out8(0x3C7, reg);
        const unsigned red = io.In8(0x3C9), green = io.In8(0x3C9), blue = io.In8(0x3C9);
        const uint8_t grey = static_cast<uint8_t>((30 * red + 59 * green + 11 * blue + 50) / 100);
        io.Out8(0x3C8, reg);
        for (int c = 0; c < 3; ++c) io.Out8(0x3C9, grey);
      }
      return;
    default:
      return;
  }
}

// --- fonts (AH=11h) --------------------------------------------------------------------

// After a font load that asks for it: the character height, the rows that fit
// the scan lines, the regen size and the cursor follow the new font.
void Bios::RecalcTextRows(uint8_t height) {
  if (!TextMode() || height == 0 || height > 32) return;
  const uint16_t lines = m_.video().TextScanLines();
  const unsigned rows = std::max(1u, lines / unsigned(height));
  CrtcOut(0x09, static_cast<uint8_t>((CrtcIn(0x09) & 0xE0) | (height - 1)));
  // Vertical display end: the last scan line of the last row (bits 8 and 9 in
  // the overflow register, which the protect bit of register 11h guards).
  const unsigned doubled = (CrtcIn(0x09) & 0x80) ? 2 : 1;
  const unsigned end = rows * height * doubled - 1;
  const uint8_t protect = CrtcIn(0x11);
  CrtcOut(0x11, protect & 0x7F);
  uint8_t overflow = static_cast<uint8_t>(CrtcIn(0x07) & ~0x42);
  if (end & 0x100) overflow |= 0x02;
  if (end & 0x200) overflow |= 0x40;
  CrtcOut(0x07, overflow);
  CrtcOut(0x12, static_cast<uint8_t>(end));
  CrtcOut(0x11, protect);
  if (B(bda::kVideoMode) == 7) CrtcOut(0x14, static_cast<uint8_t>(height - 1));  // underline

  SetB(bda::kRowsMinus1, static_cast<uint8_t>(rows - 1));
  SetW(bda::kCharHeight, height);
  const unsigned regen = (rows * W(bda::kColumns) * 2u + 0xFFu) & ~0xFFu;
  SetW(bda::kRegenSize, static_cast<uint16_t>(regen));
  SetCursorShape(0x0607);
  SyncCursor();
}

void Bios::LoadRomFont(uint8_t block, uint8_t height, bool recalc) {
  m_.video().LoadFont(block, 0, 256, height, RomFont(height));
  if (recalc) RecalcTextRows(height);
}

void Bios::FontService(Regs& r) {
  if (!EgaVga()) return;
  const bool vga = Vga();
  const uint8_t fn = r.AL();
  switch (fn) {
    case 0x00:
    case 0x10: {  // user font: CX glyphs of BH lines from character DX, ES:BP, block BL
      const uint8_t height = r.BH();
      const uint16_t count = r.CX();
      std::vector<uint8_t> glyphs(size_t(count) * height);
      m_.Mem().ReadBlock(FarPtr(r.es, r.BP()), glyphs.data(), glyphs.size());
      m_.video().LoadFont(r.BL(), r.DX(), count, height, glyphs.data());
      if (fn == 0x10) RecalcTextRows(height);
      return;
    }
    case 0x01:
    case 0x11:
      LoadRomFont(r.BL(), 14, fn == 0x11);
      return;
    case 0x02:
    case 0x12:
      LoadRomFont(r.BL(), 8, fn == 0x12);
      return;
    case 0x04:
    case 0x14:
      if (vga) LoadRomFont(r.BL(), 16, fn == 0x14);
      return;
    case 0x03: {  // character generator blocks shown: sequencer register 3
      m_.Io().Out8(0x3C4, 0x03);
      m_.Io().Out8(0x3C5, r.BL());
      return;
    }
    case 0x20:  // graphics characters 128-255 (vector 1Fh) := ES:BP
      m_.SetVector(0x1F, FarPtr(r.es, r.BP()));
      return;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24: {  // graphics font (vector 43h); BL: rows 0 = DL, 1 = 14, 2 = 25, 3 = 43
      uint8_t height = 0;
      FarPtr font;
      switch (fn) {
        case 0x21: font = FarPtr(r.es, r.BP()); height = r.CL(); break;
        case 0x22: font = rom::kVideoFont8x14; height = 14; break;
        case 0x23: font = rom::kVideoFont8x8; height = 8; break;
        default: font = rom::kVideoFont8x16; height = 16; break;
      }
      if (fn == 0x24 && !vga) return;
      m_.SetVector(0x43, font);
      static constexpr uint8_t kRows[4] = {0, 14, 25, 43};
      const uint8_t rows = r.BL() == 0 ? r.DL() : r.BL() < 4 ? kRows[r.BL()] : 0;
      if (rows) SetB(bda::kRowsMinus1, static_cast<uint8_t>(rows - 1));
      if (height) SetW(bda::kCharHeight, height);
      return;
    }
    case 0x30: {  // font information: ES:BP, CX = character height, DL = rows - 1
      FarPtr p;
      switch (r.BH()) {
        case 0x00: p = m_.GetVector(0x1F); break;
        case 0x01: p = m_.GetVector(0x43); break;
        case 0x02: p = rom::kVideoFont8x14; break;
        case 0x03: p = rom::kVideoFont8x8; break;
        case 0x04: p = rom::kVideoFont8x8 + 0x400; break;
        case 0x05: p = rom::kVideoAlt9x14; break;
        case 0x06: p = vga ? rom::kVideoFont8x16 : rom::kVideoFont8x14; break;
        case 0x07: p = vga ? rom::kVideoAlt9x16 : rom::kVideoAlt9x14; break;
        default: return;
      }
      r.es = p.seg;
      r.SetBP(p.off);
      r.SetCX(W(bda::kCharHeight));
      r.SetDL(B(bda::kRowsMinus1));
      return;
    }
    default:
      return;
  }
}

// --- int 10h ----------------------------------------------------------------------------

void Bios::Int10(Regs& r) {
  Memory& mem = m_.Mem();
  switch (r.AH()) {
    case 0x00:
      SetVideoMode(r.AL());
      return;
    case 0x01:
      if (TextMode()) SetCursorShape(r.CX());
      return;
    case 0x02:  // cursor of page BH := row DH, column DL
      SetCursorPos(r.BH() & 7, r.DH(), r.DL());
      return;
    case 0x03: {  // cursor of page BH: DH row, DL column, CX shape
      const uint16_t pos = W(static_cast<uint16_t>(bda::kCursorPos + 2 * (r.BH() & 7)));
      r.SetDX(pos);
      r.SetCX(W(bda::kCursorShape));
      return;
    }
    case 0x04:  // light pen: not triggered
      r.SetAH(0);
      return;
    case 0x05:
      SetActivePage(r.AL());
      return;
    case 0x06:
    case 0x07:
      if (TextMode()) Scroll(r.AH() == 0x06, r.AL(), r.BH(), r.CH(), r.CL(), r.DH(), r.DL(), B(bda::kActivePage));
      else ScrollGraphics(r.AH() == 0x06, r.AL(), r.BH(), r.CH(), r.CL(), r.DH(), r.DL(), B(bda::kActivePage));
      return;
    case 0x08: {  // character and attribute at the cursor of page BH
      const uint8_t page = r.BH() & 7;
      const uint16_t pos = W(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
      if (TextMode()) r.SetAX(mem.Read16(Cell(page, Hi(pos), Lo(pos))));
      else if (Graphics().kind != GraphicsLayout::Kind::kNone) r.SetAX(ReadGraphicsChar(page, Hi(pos), Lo(pos)));
      return;
    }
    case 0x09:
    case 0x0A: {  // CX times character AL (AH=09h: with attribute BL) at the cursor
      const uint8_t page = r.BH() & 7;
      const uint16_t pos = W(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
      if (!TextMode()) {
        // Graphics modes draw the glyph in colour BL for both functions; the
        // cursor stays, later characters go on along the row and the next.
        const uint8_t cols = static_cast<uint8_t>(std::max<uint16_t>(W(bda::kColumns), 1));
        unsigned row = Hi(pos), col = Lo(pos);
        for (uint16_t i = 0; i < r.CX() && row <= LastRow(); ++i) {
          DrawGraphicsChar(page, static_cast<uint8_t>(row), static_cast<uint8_t>(col), r.AL(), r.BL());
          if (++col >= cols) {
            col = 0;
            ++row;
          }
        }
        return;
      }
      FarPtr at = Cell(page, Hi(pos), Lo(pos));
      for (uint16_t i = 0; i < r.CX(); ++i, at = at + 2) {
        mem.Write8(at, r.AL());
        if (r.AH() == 0x09) mem.Write8(at + 1, r.BL());
      }
      return;
    }
    case 0x0B:  // BH=0: background/border colour BL; BH=1: CGA palette BL
      SetCgaPalette(r.BH(), r.BL());
      return;
    case 0x0C:  // pixel: colour AL (bit 7 XORs) at column CX, row DX of page BH
      WritePixel(r.BH(), r.CX(), r.DX(), r.AL());
      return;
    case 0x0D:  // pixel colour at column CX, row DX of page BH into AL
      r.SetAL(ReadPixel(r.BH(), r.CX(), r.DX()));
      return;
    case 0x0E: {  // teletype output of AL on the active page (graphics: in colour BL)
      const uint8_t colour = r.BL();
      Teletype(B(bda::kActivePage), r.AL(), TextMode() ? nullptr : &colour);
      return;
    }
    case 0x0F: {  // AL mode (bit 7: memory was kept), AH columns, BH active page
      uint8_t mode = B(bda::kVideoMode);
      if (EgaVga()) mode = static_cast<uint8_t>(mode | (B(bda::kEgaInfo) & 0x80));
      r.SetAL(mode);
      r.SetAH(static_cast<uint8_t>(W(bda::kColumns)));
      r.SetBH(B(bda::kActivePage));
      return;
    }
    case 0x10:
      PaletteService(r);
      return;
    case 0x11:
      FontService(r);
      return;
    case 0x12:  // alternate select
      if (!EgaVga()) return;  // no EGA BIOS: BL stays as it was
      if (r.BL() == 0x10) {
        // BH 0 colour / 1 monochrome I/O, BL memory (0: 64 KB .. 3: 256 KB), CH feature
        // bits, CL switch setting.
        r.SetBH(m_.video().CrtcPort() == 0x3B4 ? 1 : 0);
        r.SetBL(EgaMemoryCode());
        r.SetCH(static_cast<uint8_t>(B(bda::kEgaSwitches) >> 4));
        r.SetCL(B(bda::kEgaSwitches) & 0x0F);
      } else if (Vga() && r.BL() == 0x30 && r.AL() <= 2) {
        // Scan lines of the next text mode set: 0 = 200, 1 = 350, 2 = 400.
        static constexpr uint8_t kFlags[3] = {0x80, 0x00, 0x10};
        SetB(bda::kVgaFlags, static_cast<uint8_t>((B(bda::kVgaFlags) & 0x6F) | kFlags[r.AL()]));
        r.SetAL(0x12);
      } else if (Vga() && r.BL() == 0x34 && r.AL() <= 1) {
        // Cursor emulation: 0 on, 1 off.
        SetB(bda::kEgaInfo, static_cast<uint8_t>((B(bda::kEgaInfo) & ~0x01) | r.AL()));
        r.SetAL(0x12);
      }
      return;
    case 0x13:
      if (TextMode() || Graphics().kind != GraphicsLayout::Kind::kNone) WriteString(r);
      return;
    case 0x1A:  // display combination (VGA): BL active, BH alternate display
      if (!Vga() || r.AL() > 1) return;
      if (r.AL() == 0) {
        r.SetBL(m_.Config().monoDisplay ? 0x07 : 0x08);
        r.SetBH(0x00);
      }
      r.SetAL(0x1A);
      return;
    default:
      return;
  }
}

}  // namespace pc
