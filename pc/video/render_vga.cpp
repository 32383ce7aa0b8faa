// EGA/VGA frames from the registers: the CRT controller's geometry and address
// counting (byte, word and doubleword modes, the CGA/Hercules-style row scan
// substitution of register 17h, line compare), the sequencer's character
// clocks, the graphics controller's shift modes (planar, CGA interleave,
// 256 colours), the attribute controller's palette, plane enable, blink and
// underline, and the DAC or the EGA's display colours.
#include <algorithm>

#include "pc/types.h"
#include "pc/video/render_parts.h"
#include "pc/video/vga.h"

namespace pc {

namespace {

// Offset of character generator block b in plane 2.
constexpr uint32_t FontBlockOffset(uint8_t b) {
  return ((b & 3u) * 0x4000u) + ((b & 4u) ? 0x2000u : 0u);
}

// The display geometry the CRT controller and sequencer give.
struct Geometry {
  bool graphics = false;
  bool eightBit = false;    // 256 colours: two 4-bit values make one pixel
  bool interleave = false;  // CGA-style two bits per pixel
  int dots = 8;             // text: dots per character clock
  int chars = 0;            // character clocks per line
  int scanLines = 0;        // lines after undoing double scan
  int linesPerRow = 1;      // CRTC maximum scan line + 1
  int repeat = 1;           // graphics: scan lines showing the same memory
  int width = 0;
  int height = 0;
  int splitLine = 1 << 30;  // scan line where line compare restarts at address 0
  uint32_t start = 0;
  uint32_t rowStep = 0;     // address counter steps per character row
  enum class Count : uint8_t { kByte, kWord, kDword } count = Count::kByte;
  int wordBit = 15;         // the address bit moved to bit 0 in word mode
  bool sub0 = false;        // row scan bit 0 replaces address bit 13
  bool sub1 = false;        // row scan bit 1 replaces address bit 14

  uint32_t Address(uint32_t ma, uint32_t ra) const {
    ma &= 0xFFFF;
    uint32_t out;
    switch (count) {
      case Count::kWord: out = ((ma << 1) | ((ma >> wordBit) & 1u)) & 0xFFFF; break;
      case Count::kDword: out = (ma << 2) & 0xFFFF; break;
      default: out = ma; break;
    }
    if (sub0) out = (out & ~0x2000u) | ((ra & 1u) << 13);
    if (sub1) out = (out & ~0x4000u) | ((ra & 2u) << 13);
    return out;
  }
  // The memory row and row scan line of a scan line.
  void RowOf(int line, uint32_t& ma, uint32_t& ra) const {
    uint32_t base = start;
    if (line >= splitLine) {
      line -= splitLine;
      base = 0;
    }
    const auto row = uint32_t(line / linesPerRow);
    ra = uint32_t(line % linesPerRow);
    ma = base + row * rowStep;
  }
};

Geometry ReadGeometry(const VgaAdapter& v) {
  Geometry g;
  const bool vga = !v.Ega();
  g.graphics = v.Attr(0x10) & 0x01;
  g.eightBit = vga && (v.Attr(0x10) & 0x40);
  g.interleave = (v.Gc(0x05) & 0x20) && !g.eightBit;
  g.dots = g.graphics || (v.Seq(0x01) & 0x01) ? 8 : 9;
  g.chars = v.Crtc(0x01) + 1;
  const uint8_t overflow = v.Crtc(0x07);
  int vde = v.Crtc(0x12) | ((overflow & 0x02) << 7);
  int compare = v.Crtc(0x18) | ((overflow & 0x10) << 4);
  if (vga) {
    vde |= (overflow & 0x40) << 3;
    compare |= (v.Crtc(0x09) & 0x40) << 3;
  }
  ++vde;
  const bool doubleScan = vga && (v.Crtc(0x09) & 0x80);
  g.scanLines = doubleScan ? vde / 2 : vde;
  if (compare + 1 < vde) g.splitLine = doubleScan ? (compare + 1) / 2 : compare + 1;
  g.linesPerRow = (v.Crtc(0x09) & 0x1F) + 1;
  g.start = (uint32_t(v.Crtc(0x0C)) << 8) | v.Crtc(0x0D);
  g.rowStep = uint32_t(v.Crtc(0x13)) * 2;
  if (vga && (v.Crtc(0x14) & 0x40)) g.count = Geometry::Count::kDword;
  else if (!(v.Crtc(0x17) & 0x40)) g.count = Geometry::Count::kWord;
  g.wordBit = (v.Crtc(0x17) & 0x20) ? 15 : 13;
  g.sub0 = !(v.Crtc(0x17) & 0x01);
  g.sub1 = !(v.Crtc(0x17) & 0x02);
  if (g.graphics) {
    // Scan lines of a character row that the substitutions do not tell apart
    // show the same memory: one frame line.
    int distinct = 1;
    if (g.sub0 && g.linesPerRow >= 2) distinct *= 2;
    if (g.sub1 && g.linesPerRow >= 4) distinct *= 2;
    g.repeat = std::max(1, g.linesPerRow / distinct);
    g.width = g.chars * (g.eightBit ? 4 : 8);
    g.height = g.scanLines / g.repeat;
  } else {
    g.width = g.chars * g.dots;
    g.height = g.scanLines;
  }
  // Keep absurd register values from making huge frames.
  g.width = std::clamp(g.width, 0, 2048);
  g.height = std::clamp(g.height, 0, 2048);
  return g;
}

// An EGA palette value as the attached display shows it: a monochrome display
// takes bit 3 (video) and bit 4 (intensity); an enhanced colour display shows
// 64 colours (bits 2/1/0 red/green/blue at two thirds, bits 5/4/3 a third more)
// except in the 200-line modes (positive vertical sync), where it shows the 16
// RGBI colours with bit 4 as intensity.
uint32_t EgaColour(uint8_t i, bool mono, bool rgbi) {
  if (mono) {
    const uint32_t grey = ((i & 0x08) ? 0xAAu : 0u) + ((i & 0x10) ? 0x55u : 0u);
    return grey * 0x010101u;
  }
  if (rgbi) return RgbiColour(static_cast<uint8_t>((i & 7) | ((i & 0x10) ? 8 : 0)));
  const uint32_t r = ((i & 0x04) ? 0xAAu : 0u) + ((i & 0x20) ? 0x55u : 0u);
  const uint32_t g = ((i & 0x02) ? 0xAAu : 0u) + ((i & 0x10) ? 0x55u : 0u);
  const uint32_t b = ((i & 0x01) ? 0xAAu : 0u) + ((i & 0x08) ? 0x55u : 0u);
  return (r << 16) | (g << 8) | b;
}

// The palette of frame indices: the DAC on a VGA, the display's colours on an EGA.
void LoadPalette(const VgaAdapter& v, Frame& f) {
  if (v.Ega()) {
    const bool rgbi = !(v.Misc() & 0x80);
    for (unsigned i = 0; i < 64; ++i) f.palette[i] = EgaColour(uint8_t(i), v.MonoDisplay(), rgbi);
    return;
  }
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = v.Dac(uint8_t(i));
    f.palette[i] = (uint32_t(Dac6To8(c[0])) << 16) | (uint32_t(Dac6To8(c[1])) << 8) | Dac6To8(c[2]);
  }
}

// The attribute controller and DAC mask from a 4-bit pixel value to a frame index.
std::array<uint8_t, 16> ColourLut(const VgaAdapter& v) {
  std::array<uint8_t, 16> lut{};
  const uint8_t enable = v.Attr(0x12) & 0x0F;
  const uint8_t select = v.Attr(0x14);
  for (unsigned p = 0; p < 16; ++p) {
    uint8_t c = v.Attr(uint8_t(p & enable)) & 0x3F;
    if (!v.Ega()) {
      if (v.Attr(0x10) & 0x80) c = static_cast<uint8_t>((c & 0x0F) | ((select & 0x03) << 4));
      c = static_cast<uint8_t>((c | ((select & 0x0C) << 4)) & v.DacMask());
    }
    lut[p] = c;
  }
  return lut;
}

void RenderGraphics(const VgaAdapter& v, const Geometry& g, Frame& f, const RenderOptions& o) {
  const auto lut = ColourLut(v);
  const uint8_t enable = v.Attr(0x12) & 0x0F;
  std::array<uint8_t, 16> nibble{};  // 256 colours: the palette's low four bits
  for (unsigned p = 0; p < 16; ++p) nibble[p] = v.Attr(uint8_t(p & enable)) & 0x0F;
  const uint8_t dacMask = v.DacMask();
  std::vector<uint8_t> values(size_t(g.width) + 8);
  for (int y = 0; y < g.height; ++y) {
    uint32_t ma = 0, ra = 0;
    g.RowOf(y * g.repeat, ma, ra);
    uint8_t* out = values.data();
    for (int c = 0; c < g.chars; ++c) {
      const uint32_t w = v.PlaneWord(g.Address(ma + uint32_t(c), ra));
      if (g.eightBit) {
        for (int p = 0; p < 4; ++p) *out++ = static_cast<uint8_t>(w >> (8 * p));
      } else if (g.interleave) {
        // Planes 0 and 1 give pixels 0-3 and 4-7 two bits each; planes 2
        // and 3 add the upper two bits.
        for (int half = 0; half < 2; ++half) {
          const auto lo = static_cast<uint8_t>(w >> (8 * half));
          const auto hi = static_cast<uint8_t>(w >> (8 * (half + 2)));
          for (int k = 0; k < 4; ++k) {
            const int sh = 6 - 2 * k;
            *out++ = static_cast<uint8_t>(((lo >> sh) & 3) | (((hi >> sh) & 3) << 2));
          }
        }
      } else {
        for (int bit = 7; bit >= 0; --bit) {
          *out++ = static_cast<uint8_t>(((w >> bit) & 1) | ((w >> (bit + 7)) & 2) | ((w >> (bit + 14)) & 4) |
                                        ((w >> (bit + 21)) & 8));
        }
      }
    }
    // The driver's white is colour 15 in every mode of more than four colours.
    MouseOverRow(o, y, values.data(), g.width, g.interleave ? 0x03 : 0x0F);
    uint8_t* row = f.pixels.data() + size_t(y) * size_t(g.width);
    if (g.eightBit) {
      for (int x = 0; x < g.width; ++x) {
        const uint8_t p = values[size_t(x)];
        row[x] = static_cast<uint8_t>(((nibble[p >> 4] << 4) | nibble[p & 0x0F]) & dacMask);
      }
    } else {
      for (int x = 0; x < g.width; ++x) row[x] = lut[values[size_t(x)] & 0x0F];
    }
  }
}

void RenderText(const VgaAdapter& v, const Geometry& g, Frame& f, const RenderOptions& o) {
  const auto lut = ColourLut(v);
  const uint8_t mode = v.Attr(0x10);
  const bool blink = mode & 0x08;
  const bool lineGraphics = mode & 0x04;
  const uint8_t underline = v.Crtc(0x14) & 0x1F;
  const uint8_t fontSelect = v.Seq(0x03);
  const uint32_t fontA = FontBlockOffset(static_cast<uint8_t>(((fontSelect >> 3) & 4) | (fontSelect & 3)));
  const uint32_t fontB = FontBlockOffset(static_cast<uint8_t>(((fontSelect >> 2) & 4) | ((fontSelect >> 2) & 3)));
  const uint32_t cursor = (uint32_t(v.Crtc(0x0E)) << 8) | v.Crtc(0x0F);
  const uint8_t cursorStart = v.Crtc(0x0A) & 0x1F;
  const uint8_t cursorEnd = v.Crtc(0x0B) & 0x1F;
  const bool cursorOn = o.cursorVisible && !(v.Crtc(0x0A) & 0x20) && cursorStart <= cursorEnd;
  for (int y = 0; y < g.height; ++y) {
    uint32_t ma = 0, ra = 0;
    g.RowOf(y, ma, ra);
    const int textRow = (y >= g.splitLine ? y - g.splitLine : y) / g.linesPerRow;
    uint8_t* px = f.pixels.data() + size_t(y) * size_t(g.width);
    for (int c = 0; c < g.chars; ++c) {
      const uint32_t addr = (ma + uint32_t(c)) & 0xFFFF;
      const uint32_t w = v.PlaneWord(g.Address(addr, ra));
      uint16_t cell = static_cast<uint16_t>(w & 0xFFFF);
      uint16_t mouseLines = 0;
      bool mouseHardware = false;
      MouseOverCell(o, c, textRow, cell, mouseLines, mouseHardware);
      const uint8_t ch = Lo(cell);
      const uint8_t at = Hi(cell);
      const uint8_t fg = at & 0x0F;
      const uint8_t bg = blink ? ((at >> 4) & 7) : (at >> 4);
      const uint32_t font = (at & 0x08) ? fontA : fontB;
      uint8_t glyph = static_cast<uint8_t>(v.PlaneWord(font + ch * 32u + ra) >> 16);
      bool full = false;
      if ((at & 0x77) == 0x01 && ra == underline) full = true;
      if (blink && (at & 0x80) && !o.blinkVisible) {
        glyph = 0;
        full = false;
      }
      if (cursorOn && addr == cursor && ra >= cursorStart && ra <= cursorEnd) full = true;
      if (mouseHardware && o.cursorVisible && ra >= Hi(mouseLines) && ra <= Lo(mouseLines)) full = true;
      if (full) glyph = 0xFF;
      const bool ninth = full || (lineGraphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1));
      const uint8_t on = lut[fg], off = lut[bg];
      for (int d = 0; d < 8; ++d) *px++ = (glyph & (0x80 >> d)) ? on : off;
      if (g.dots == 9) *px++ = ninth ? on : off;
    }
  }
}

}  // namespace

void RenderVga(const VgaAdapter& v, Frame& f, const RenderOptions& o) {
  const Geometry g = ReadGeometry(v);
  ResizeFrame(f, g.width, g.height);
  if (v.Seq(0x01) & 0x20) return;  // screen off: black
  LoadPalette(v, f);
  if (!v.PaletteShown()) {
    // The palette is being rewritten: only the overscan colour shows.
    const uint8_t border = v.Ega() ? (v.Attr(0x11) & 0x3F) : static_cast<uint8_t>(v.Attr(0x11) & v.DacMask());
    std::fill(f.pixels.begin(), f.pixels.end(), border);
    return;
  }
  if (g.graphics) RenderGraphics(v, g, f, o);
  else RenderText(v, g, f, o);
}

}  // namespace pc
