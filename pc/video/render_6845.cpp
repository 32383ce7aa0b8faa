// Frames of the 6845 cards: the CGA (text with its 8x8 font, 320x200 in four
// colours from its two palettes, 640x200 in two colours, the two banks of
// interleaved rows), the MDA (720x350 text, 9-dot characters, the monochrome
// attributes) and the Hercules card (its text, and 720x348 graphics from four
// banks in either of two pages). The geometry comes from the CRT controller.
#include <algorithm>

#include "pc/bios/font_data.h"
#include "pc/types.h"
#include "pc/video/cga.h"
#include "pc/video/mono.h"
#include "pc/video/render_parts.h"

namespace pc {

namespace {

struct Text6845 {
  int chars, rows, linesPerRow;
  uint32_t start, cursor;
  uint8_t cursorStart, cursorEnd;
  bool cursorOn;
};

Text6845 ReadText(const Crtc6845& c, const RenderOptions& o) {
  Text6845 t;
  t.chars = c.regs[1];
  t.rows = c.regs[6];
  t.linesPerRow = c.CharHeight();
  t.start = c.Start();
  t.cursor = c.Cursor();
  t.cursorStart = c.regs[10] & 0x1F;
  t.cursorEnd = c.regs[11] & 0x1F;
  t.cursorOn = o.cursorVisible && c.CursorShown();
  return t;
}

// One text row's pixels: the glyph row of each cell in the cell's colours.
// fetch(i) gives the cell (character low, attribute high) of character i of
// the screen; colours(cell, ra, glyph, on, off) turns it into two indices and
// may change the glyph row (underline, blink).
template <typename Fetch, typename Colours>
void TextLines(const Text6845& t, int dots, const uint8_t* font, int fontHeight, Frame& f,
               const RenderOptions& o, Fetch fetch, Colours colours) {
  for (int y = 0; y < f.height; ++y) {
    const int row = y / t.linesPerRow;
    const auto ra = uint8_t(y % t.linesPerRow);
    uint8_t* px = f.pixels.data() + size_t(y) * size_t(f.width);
    for (int c = 0; c < t.chars; ++c) {
      const uint32_t addr = (t.start + uint32_t(row * t.chars + c)) & 0x3FFF;
      uint16_t cell = fetch(addr);
      uint16_t mouseLines = 0;
      bool mouseHardware = false;
      MouseOverCell(o, c, row, cell, mouseLines, mouseHardware);
      const uint8_t ch = Lo(cell);
      uint8_t glyph = ra < fontHeight ? font[ch * fontHeight + ra] : 0;
      uint8_t on = 0, off = 0;
      colours(cell, ra, glyph, on, off);
      bool full = t.cursorOn && addr == (t.cursor & 0x3FFF) && ra >= t.cursorStart && ra <= t.cursorEnd;
      full = full || (mouseHardware && o.cursorVisible && ra >= Hi(mouseLines) && ra <= Lo(mouseLines));
      if (full) glyph = 0xFF;
      for (int d = 0; d < 8; ++d) *px++ = (glyph & (0x80 >> d)) ? on : off;
      if (dots == 9) {
        // Line-drawing characters continue into the ninth dot.
        const bool ninth = full || (ch >= 0xC0 && ch <= 0xDF && (glyph & 1));
        *px++ = ninth ? on : off;
      }
    }
  }
}

}  // namespace

void RenderCga(const CgaAdapter& a, Frame& f, const RenderOptions& o) {
  const Crtc6845& crtc = a.Crtc();
  const uint8_t mode = a.ModeControl();
  const uint8_t select = a.ColourSelect();
  const Text6845 t = ReadText(crtc, o);
  const bool graphics = mode & 0x02;
  const bool hires = mode & 0x10;
  const int width = std::clamp(t.chars * (graphics && hires ? 16 : 8), 0, 2048);
  const int height = std::clamp(t.rows * t.linesPerRow, 0, 2048);
  ResizeFrame(f, width, height);
  if (!(mode & 0x08)) return;  // video off: black
  for (unsigned i = 0; i < 16; ++i) f.palette[i] = RgbiColour(uint8_t(i));

  if (!graphics) {
    const bool blink = mode & 0x20;
    TextLines(
        t, 8, kFont8x8.data(), 8, f, o,
        [&a](uint32_t addr) { return Word(a.Byte(uint16_t(2 * addr)), a.Byte(uint16_t(2 * addr + 1))); },
        [&o, blink](uint16_t cell, uint8_t, uint8_t& glyph, uint8_t& on, uint8_t& off) {
          const uint8_t at = Hi(cell);
          on = at & 0x0F;
          off = blink ? ((at >> 4) & 7) : (at >> 4);
          if (blink && (at & 0x80) && !o.blinkVisible) glyph = 0;
        });
    return;
  }

  // Colour values: 640 dots show the colour select colour on black; 320 dots
  // take the background from the colour select register and three colours
  // from the palette it chooses (the monochrome-burst bit gives the third).
  std::array<uint8_t, 4> lut{};
  if (hires) {
    lut = {0, static_cast<uint8_t>(select & 0x0F), 0, 0};
  } else {
    const uint8_t bright = (select & 0x10) ? 8 : 0;
    const bool bw = mode & 0x04;
    const bool cyan = select & 0x20;
    lut[0] = select & 0x0F;
    lut[1] = static_cast<uint8_t>((bw || cyan ? 3 : 2) | bright);
    lut[2] = static_cast<uint8_t>((bw ? 4 : cyan ? 5 : 4) | bright);
    lut[3] = static_cast<uint8_t>((bw || cyan ? 7 : 6) | bright);
  }
  std::vector<uint8_t> values(size_t(width) + 16);
  for (int y = 0; y < height; ++y) {
    const int row = y / t.linesPerRow;
    const uint32_t bank = uint32_t((y % t.linesPerRow) & 1) << 13;  // row scan bit 0 is address bit 13
    uint8_t* out = values.data();
    for (int c = 0; c < t.chars; ++c) {
      const uint32_t addr = (2 * (t.start + uint32_t(row * t.chars + c))) & 0x1FFF;
      for (uint32_t k = 0; k < 2; ++k) {
        const uint8_t b = a.Byte(uint16_t(bank | ((addr + k) & 0x1FFF)));
        if (hires) {
          for (int bit = 7; bit >= 0; --bit) *out++ = (b >> bit) & 1;
        } else {
          for (int sh = 6; sh >= 0; sh -= 2) *out++ = (b >> sh) & 3;
        }
      }
    }
    MouseOverRow(o, y, values.data(), width, hires ? 1 : 3);
    uint8_t* px = f.pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) px[x] = lut[values[size_t(x)] & 3];
  }
}

void RenderMono(const MonoAdapter& m, Frame& f, const RenderOptions& o) {
  const Crtc6845& crtc = m.Crtc();
  const uint8_t mode = m.ModeControl();
  const bool hercules = m.Kind() == AdapterKind::kHercules;
  const uint32_t page = hercules && (mode & 0x80) ? 0x8000 : 0;
  const Text6845 t = ReadText(crtc, o);
  const bool graphics = m.GraphicsShown();
  const int width = std::clamp(t.chars * (graphics ? 16 : 9), 0, 2048);
  const int height = std::clamp(t.rows * t.linesPerRow, 0, 2048);
  ResizeFrame(f, width, height);
  if (!(mode & 0x08)) return;  // video off: black
  f.palette[1] = 0xAAAAAA;  // normal
  f.palette[2] = 0xFFFFFF;  // intensified

  if (graphics) {
    std::vector<uint8_t> values(size_t(width) + 16);
    for (int y = 0; y < height; ++y) {
      const int row = y / t.linesPerRow;
      const uint32_t bank = uint32_t((y % t.linesPerRow) & 3) << 13;  // row scan bits 0-1 pick the bank
      uint8_t* out = values.data();
      for (int c = 0; c < t.chars; ++c) {
        const uint32_t addr = 2 * (t.start + uint32_t(row * t.chars + c));
        for (uint32_t k = 0; k < 2; ++k) {
          const uint8_t b = m.Byte(page | bank | ((addr + k) & 0x1FFF));
          for (int bit = 7; bit >= 0; --bit) *out++ = (b >> bit) & 1;
        }
      }
      MouseOverRow(o, y, values.data(), width, 1);
      uint8_t* px = f.pixels.data() + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) px[x] = values[size_t(x)] & 1;
    }
    return;
  }

  // Monochrome attributes: 00h (and 08h, 80h, 88h) show nothing, 70h is
  // reverse video, the rest light on dark with bit 3 intensified; foreground 1
  // underlines (the underline is the cell's second-last scan line); bit 7
  // blinks while blinking is on.
  const bool blink = mode & 0x20;
  const uint32_t mask = hercules ? 0x7FFF : 0x0FFF;
  const auto underline = uint8_t(std::max(t.linesPerRow - 2, 0));
  TextLines(
      t, 9, kFont8x14.data(), 14, f, o,
      [&m, page, mask](uint32_t addr) {
        const uint32_t at = page | ((2 * addr) & mask);
        return Word(m.Byte(at), m.Byte(at + 1));
      },
      [&o, blink, underline](uint16_t cell, uint8_t ra, uint8_t& glyph, uint8_t& on, uint8_t& off) {
        const uint8_t at = Hi(cell);
        if ((at & 0x77) == 0x70) {
          on = 0;
          off = (!blink && (at & 0x80)) ? 2 : 1;
        } else if ((at & 0x77) == 0x00) {
          on = off = 0;
        } else {
          on = (at & 0x08) ? 2 : 1;
          off = 0;
          if ((at & 0x07) == 0x01 && ra == underline) glyph = 0xFF;
        }
        if (blink && (at & 0x80) && !o.blinkVisible) glyph = 0;
      });
}

}  // namespace pc
