// The video BIOS in graphics modes: pixels (AH=0Ch/0Dh), characters drawn from
// the graphics font (AH=09h/0Ah/0Eh), reading them back (AH=08h) and
// scrolling (AH=06h/07h), for the CGA modes 4-6 (interleaved at B800h), the
// EGA/VGA planar modes 0Dh-12h (through the graphics controller, as a ROM BIOS
// programs it) and the 256-colour mode 13h.
#include <algorithm>
#include <array>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/video/adapter.h"

namespace pc {

// Derives the drawing layout from the mode byte in the data area on each call, so nothing is
// cached and a mode set takes effect at once. Pixel, character and scroll routines all switch on
// the kind returned here and do nothing for kNone. Characters and scrolling then find their bytes
// through GraphicsRowAddress, while the two pixel routines compute the address themselves. In the
// planar modes each routine programs the graphics controller first and puts back the registers
// that plain writes depend on before it returns.
Bios::GraphicsLayout Bios::Graphics() const {
  GraphicsLayout g;
  using K = GraphicsLayout::Kind;
  switch (B(bda::kVideoMode)) {
    case 0x04: case 0x05: g = {K::kCga4, 0xB800, 80, 320, 200}; break;
    case 0x06: g = {K::kCga2, 0xB800, 80, 640, 200}; break;
    case 0x0D: g = {K::kPlanar, 0xA000, 40, 320, 200}; break;
    case 0x0E: g = {K::kPlanar, 0xA000, 80, 640, 200}; break;
    case 0x0F: case 0x10: g = {K::kPlanar, 0xA000, 80, 640, 350}; break;
    case 0x11: case 0x12: g = {K::kPlanar, 0xA000, 80, 640, 480}; break;
    case 0x13: g = {K::kLinear, 0xA000, 320, 320, 200}; break;
    default: break;
  }
  // The planar and 256-colour modes need an EGA/VGA; a card without them
  // (a Hercules card with mode 6 in the data area) gets the CGA layout only.
  if (!EgaVga() && g.kind != K::kCga4 && g.kind != K::kCga2) g.kind = K::kNone;
  return g;
}

// Only the planar modes have pages here; the CGA layouts and mode 13h ignore the page number. Page
// 3 of mode 0Dh, with a regen size of 2000h, starts at 6000h. The cast wraps larger products
// within the 64 KB segment.
uint16_t Bios::GraphicsPageOffset(uint8_t page) const {
  if (Graphics().kind != GraphicsLayout::Kind::kPlanar) return 0;
  return static_cast<uint16_t>(uint32_t(page & 7) * W(bda::kRegenSize));
}

// The index must go out before the value, since the data port writes whichever register was
// selected last.
void Bios::GcOut(uint8_t index, uint8_t value) {
  m_.Io().Out8(0x3CE, index);
  m_.Io().Out8(0x3CF, value);
}

void Bios::SeqOut(uint8_t index, uint8_t value) {
  m_.Io().Out8(0x3C4, index);
  m_.Io().Out8(0x3C5, value);
}

// Address of the leftmost byte of character column col on pixel row y. The CGA keeps odd rows
// 2000h above the even ones: in mode 4, y = 9 and col = 5 give 2000h + 4 * 80 + 10 = 214Ah.
// Neighbouring pixel rows are therefore not contiguous, and callers ask for an address per row.
FarPtr Bios::GraphicsRowAddress(const GraphicsLayout& g, uint8_t page, unsigned y, uint8_t col) const {
  using K = GraphicsLayout::Kind;
  uint32_t off = 0;
  switch (g.kind) {
    case K::kCga4: off = (y & 1) * 0x2000u + (y >> 1) * 80u + col * 2u; break;
    case K::kCga2: off = (y & 1) * 0x2000u + (y >> 1) * 80u + col; break;
    case K::kPlanar: off = GraphicsPageOffset(page) + y * g.bytesPerLine + col; break;
    case K::kLinear: off = y * 320u + col * 8u; break;
    case K::kNone: break;
  }
  return FarPtr(g.segment, static_cast<uint16_t>(off));
}

// Bytes that one eight-pixel cell takes on a pixel row: two at two bits per pixel, eight at a byte
// per pixel, otherwise one (in the planar modes, one in each plane).
unsigned Bios::BytesPerCell(const GraphicsLayout& g) const {
  using K = GraphicsLayout::Kind;
  return g.kind == K::kCga4 ? 2 : g.kind == K::kLinear ? 8 : 1;
}

// --- pixels -------------------------------------------------------------------------

void Bios::WritePixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour) {
  using K = GraphicsLayout::Kind;
  const GraphicsLayout g = Graphics();
  Memory& mem = m_.Mem();
  // Mode 13h ignores this flag, because there all eight bits belong to the colour.
  const bool xorMode = colour & 0x80;
  switch (g.kind) {
    case K::kCga4: case K::kCga2: {
      const bool four = g.kind == K::kCga4;
      const FarPtr at(0xB800, static_cast<uint16_t>((y & 1) * 0x2000u + (y >> 1) * 80u + (four ? x / 4 : x / 8)));
      // The leftmost pixel sits in the highest bits. In mode 4, x = 5 is in byte 1 with shift 4
      // and mask 30h, so colour 2 becomes 20h.
      const unsigned shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      const uint8_t mask = static_cast<uint8_t>((four ? 3 : 1) << shift);
      const uint8_t bits = static_cast<uint8_t>((colour << shift) & mask);
      const uint8_t old = mem.Read8(at);
      mem.Write8(at, xorMode ? static_cast<uint8_t>(old ^ bits) : static_cast<uint8_t>((old & ~mask) | bits));
      return;
    }
    case K::kPlanar: {
      // Set/reset gives the colour, the bit mask the pixel; the read loads
      // the latches that keep the other seven pixels.
      const FarPtr at(0xA000, static_cast<uint16_t>(GraphicsPageOffset(page) + uint32_t(y) * g.bytesPerLine + x / 8));
      SeqOut(0x02, 0x0F);
      GcOut(0x05, 0x00);
      GcOut(0x00, colour & 0x0F);
      GcOut(0x01, 0x0F);
      GcOut(0x03, xorMode ? 0x18 : 0x00);
      GcOut(0x08, static_cast<uint8_t>(0x80 >> (x & 7)));
      // The value read is discarded; only the latch load matters. The FFh written next does not
      // matter either, since set/reset is enabled for all four planes and supplies the data.
      mem.Read8(at);
      mem.Write8(at, 0xFF);
      // Back to neutral settings: a later plain write to video memory would otherwise still be
      // masked to one pixel and take the set/reset colour.
      GcOut(0x08, 0xFF);
      GcOut(0x03, 0x00);
      GcOut(0x01, 0x00);
      GcOut(0x00, 0x00);
      return;
    }
    case K::kLinear:
      mem.Write8(FarPtr(0xA000, static_cast<uint16_t>(uint32_t(y) * 320 + x)), colour);
      return;
    case K::kNone:
      return;
  }
}

uint8_t Bios::ReadPixel(uint8_t page, uint16_t x, uint16_t y) {
  using K = GraphicsLayout::Kind;
  const GraphicsLayout g = Graphics();
  Memory& mem = m_.Mem();
  switch (g.kind) {
    case K::kCga4: case K::kCga2: {
      const bool four = g.kind == K::kCga4;
      const FarPtr at(0xB800, static_cast<uint16_t>((y & 1) * 0x2000u + (y >> 1) * 80u + (four ? x / 4 : x / 8)));
      const unsigned shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      return static_cast<uint8_t>((mem.Read8(at) >> shift) & (four ? 3 : 1));
    }
    case K::kPlanar: {
      const FarPtr at(0xA000, static_cast<uint16_t>(GraphicsPageOffset(page) + uint32_t(y) * g.bytesPerLine + x / 8));
      GcOut(0x05, 0x00);
      uint8_t c = 0;
      // Plane 3 is read first so that it ends up as bit 3 of the colour: dots in planes 3 and 0
      // only give 1001b, colour 9. The test decrements p after comparing, which lets an unsigned
      // counter stop after plane 0.
      for (uint8_t p = 4; p-- > 0;) {
        GcOut(0x04, p);
        c = static_cast<uint8_t>((c << 1) | ((mem.Read8(at) >> (7 - (x & 7))) & 1));
      }
      GcOut(0x04, 0x00);
      return c;
    }
    case K::kLinear:
      return mem.Read8(FarPtr(0xA000, static_cast<uint16_t>(uint32_t(y) * 320 + x)));
    case K::kNone:
      return 0;
  }
  return 0;
}

// --- characters -----------------------------------------------------------------------

// EGA/VGA: the font vector 43h points at, with the data area's character
// height. Others: the 8x8 font, characters 128-255 from the table of vector 1Fh.
uint8_t Bios::GraphicsFontHeight() const {
  if (!EgaVga()) return 8;
  // The limit of 32 matches the glyph buffers of the callers. The data-area word can be larger,
  // for instance after AH=11h AL=21h stores CL there, and a height of 0 would leave nothing to
  // draw.
  return static_cast<uint8_t>(std::clamp<uint16_t>(W(bda::kCharHeight), 1, 32));
}

void Bios::GraphicsGlyph(uint8_t ch, uint8_t* rows, uint8_t height) {
  FarPtr base;
  if (EgaVga()) {
    // Glyphs are packed at height bytes each, so with 14 lines character 41h starts 910 bytes into
    // the font. A height that does not match the font picks the wrong glyphs.
    base = m_.GetVector(0x43) + uint32_t(ch) * height;
  } else {
    base = ch < 0x80 ? rom::kFont8x8Lower + uint32_t(ch) * 8 : m_.GetVector(0x1F) + uint32_t(ch - 0x80) * 8;
  }
  for (uint8_t i = 0; i < height; ++i) rows[i] = m_.Mem().Read8(base + i);
}

void Bios::DrawGraphicsChar(uint8_t page, uint8_t row, uint8_t col, uint8_t ch, uint8_t colour) {
  using K = GraphicsLayout::Kind;
  const GraphicsLayout g = Graphics();
  if (g.kind == K::kNone) return;
  const uint8_t h = GraphicsFontHeight();
  std::array<uint8_t, 32> glyph{};
  GraphicsGlyph(ch, glyph.data(), h);
  Memory& mem = m_.Mem();
  // In mode 13h bit 7 is part of the colour, so characters there are never XORed.
  const bool xorMode = (colour & 0x80) && g.kind != K::kLinear;
  // These registers hold for the whole glyph; only the colour and the bit mask change from row to
  // row.
  if (g.kind == K::kPlanar) {
    SeqOut(0x02, 0x0F);
    GcOut(0x05, 0x00);
    GcOut(0x01, 0x0F);
    GcOut(0x03, xorMode ? 0x18 : 0x00);
  }
  for (unsigned i = 0; i < h; ++i) {
    const uint8_t bits = glyph[i];
    const FarPtr at = GraphicsRowAddress(g, page, row * unsigned(h) + i, col);
    switch (g.kind) {
      case K::kCga4: {
        // Each glyph bit becomes a two-bit pixel of the colour.
        uint16_t wide = 0;
        // Bit 7 is shifted in first and ends in the top pair: bits A0h in colour 2 give 8800h. The
        // high byte goes to the lower address, which is the left half of the cell.
        for (int b = 7; b >= 0; --b)
          wide = static_cast<uint16_t>((wide << 2) | (((bits >> b) & 1) ? (colour & 3) : 0));
        const uint8_t hi = Hi(wide), lo = Lo(wide);
        mem.Write8(at, xorMode ? static_cast<uint8_t>(mem.Read8(at) ^ hi) : hi);
        mem.Write8(at + 1, xorMode ? static_cast<uint8_t>(mem.Read8(at + 1) ^ lo) : lo);
        break;
      }
      case K::kCga2: {
        // An even colour has no dots in this one-bit mode: it blanks the cell, or leaves it
        // unchanged when XORing.
        const uint8_t v = (colour & 1) ? bits : 0;
        mem.Write8(at, xorMode ? static_cast<uint8_t>(mem.Read8(at) ^ v) : v);
        break;
      }
      case K::kPlanar:
        // The glyph's dots in the colour; unless XORing, the others in colour 0.
        GcOut(0x00, colour & 0x0F);
        // Pixels outside the mask are written back from the latches, so an empty glyph row changes
        // nothing in this pass.
        GcOut(0x08, bits);
        mem.Read8(at);
        mem.Write8(at, 0xFF);
        if (!xorMode) {
          GcOut(0x00, 0x00);
          GcOut(0x08, static_cast<uint8_t>(~bits));
          mem.Read8(at);  // the latches now hold the glyph's dots
          mem.Write8(at, 0xFF);
        }
        break;
      case K::kLinear:
        for (unsigned d = 0; d < 8; ++d) mem.Write8(at + d, ((bits << d) & 0x80) ? colour : 0);
        break;
      case K::kNone:
        break;
    }
  }
  // The bit mask still holds the last glyph row's pattern here and must be opened again for later
  // writes.
  if (g.kind == K::kPlanar) {
    GcOut(0x08, 0xFF);
    GcOut(0x03, 0x00);
    GcOut(0x01, 0x00);
    GcOut(0x00, 0x00);
  }
}

// Recognises a character by its shape: the cell is reduced to one bit per pixel and compared with
// the glyphs of the current font. Colours are lost, and a cell that matches no glyph gives 0.
uint8_t Bios::ReadGraphicsChar(uint8_t page, uint8_t row, uint8_t col) {
  using K = GraphicsLayout::Kind;
  const GraphicsLayout g = Graphics();
  if (g.kind == K::kNone) return 0;
  const uint8_t h = GraphicsFontHeight();
  Memory& mem = m_.Mem();
  // The cell as dots: set where the pixel is not colour 0.
  std::array<uint8_t, 32> cell{};
  if (g.kind == K::kPlanar) GcOut(0x05, 0x00);
  for (unsigned i = 0; i < h; ++i) {
    const FarPtr at = GraphicsRowAddress(g, page, row * unsigned(h) + i, col);
    uint8_t bits = 0;
    switch (g.kind) {
      case K::kCga4: {
        // The byte at the lower address holds the left four pixels, so it becomes the high half,
        // mirroring DrawGraphicsChar.
        const uint16_t wide = Word(mem.Read8(at + 1), mem.Read8(at));
        for (int p = 7; p >= 0; --p) bits = static_cast<uint8_t>((bits << 1) | (((wide >> (2 * p)) & 3) ? 1 : 0));
        break;
      }
      case K::kCga2:
        bits = mem.Read8(at);
        break;
      case K::kPlanar:
        // ORing the planes sets a dot for any colour other than 0, whichever planes it uses.
        for (uint8_t p = 0; p < 4; ++p) {
          GcOut(0x04, p);
          bits |= mem.Read8(at);
        }
        break;
      case K::kLinear:
        for (unsigned d = 0; d < 8; ++d) bits = static_cast<uint8_t>((bits << 1) | (mem.Read8(at + d) ? 1 : 0));
        break;
      case K::kNone:
        break;
    }
    cell[i] = bits;
  }
  if (g.kind == K::kPlanar) GcOut(0x04, 0x00);
  std::array<uint8_t, 32> glyph{};
  for (unsigned c = 0; c < 256; ++c) {
    GraphicsGlyph(static_cast<uint8_t>(c), glyph.data(), h);
    // The first match wins, so when several characters share a glyph the lowest code is returned.
    if (std::equal(glyph.begin(), glyph.begin() + h, cell.begin())) return static_cast<uint8_t>(c);
  }
  return 0;
}

// --- scrolling ----------------------------------------------------------------------------

void Bios::ScrollGraphics(bool up, uint8_t lines, uint8_t colour, uint8_t r1, uint8_t c1, uint8_t r2,
                          uint8_t c2, uint8_t page) {
  using K = GraphicsLayout::Kind;
  const GraphicsLayout g = Graphics();
  if (g.kind == K::kNone) return;
  const uint8_t cols = static_cast<uint8_t>(W(bda::kColumns));
  r2 = std::min(r2, LastRow());
  c2 = std::min<uint8_t>(c2, static_cast<uint8_t>(cols - 1));
  if (r1 > r2 || c1 > c2) return;
  const unsigned h = GraphicsFontHeight();
  const unsigned height = r2 - r1 + 1u;
  // A count of 0, or one at least as large as the window, clears it: shift then equals the
  // window's pixel height and the copy loop does not run.
  const unsigned n = (lines == 0 || lines >= height) ? height : lines;
  const unsigned bytes = (c2 - c1 + 1u) * BytesPerCell(g);
  // Rows 2 to 4 with 8-line characters span pixel rows 16 to 39. Scrolling them by one line copies
  // 16 pixel rows and fills 8.
  const unsigned top = r1 * h, bottom = (r2 + 1u) * h;  // pixel rows [top, bottom)
  const unsigned shift = n * h;
  Memory& mem = m_.Mem();
  if (g.kind == K::kPlanar) {
    // Whole bytes move through the latches (write mode 1), all planes at once.
    SeqOut(0x02, 0x0F);
    GcOut(0x05, 0x01);
  }
  for (unsigned i = 0; i + shift < bottom - top; ++i) {
    // Copying starts at the edge the text moves towards, so each source row is read before it is
    // overwritten.
    const unsigned to = up ? top + i : bottom - 1 - i;
    const unsigned from = up ? to + shift : to - shift;
    const FarPtr dst = GraphicsRowAddress(g, page, to, c1);
    const FarPtr src = GraphicsRowAddress(g, page, from, c1);
    if (g.kind == K::kPlanar) {
      // In write mode 1 the latches are stored and the processor's byte is ignored, so each read
      // must be followed directly by its own write.
      for (unsigned b = 0; b < bytes; ++b) mem.Write8(dst + b, mem.Read8(src + b));
    } else {
      mem.Move(dst, src, bytes);
    }
  }
  uint8_t fill = colour;
  switch (g.kind) {
    // Repeats the two-bit colour in all four pixels of the byte: colour 2 gives AAh.
    case K::kCga4: fill = static_cast<uint8_t>((colour & 3) * 0x55); break;
    case K::kCga2: fill = (colour & 1) ? 0xFF : 0x00; break;
    case K::kPlanar:
      // Write mode 0 has to return before the fill, which would otherwise store stale latches.
      // With set/reset enabled on all planes the colour comes from there and the value of fill is
      // not used.
      GcOut(0x05, 0x00);
      GcOut(0x00, colour & 0x0F);
      GcOut(0x01, 0x0F);
      GcOut(0x08, 0xFF);
      break;
    default: break;
  }
  // Fills the pixel rows that the copy left vacant: at the bottom when scrolling up, at the top
  // when scrolling down.
  for (unsigned i = 0; i < shift; ++i) {
    const unsigned y = up ? bottom - 1 - i : top + i;
    const FarPtr at = GraphicsRowAddress(g, page, y, c1);
    for (unsigned b = 0; b < bytes; ++b) mem.Write8(at + b, fill);
  }
  if (g.kind == K::kPlanar) {
    GcOut(0x01, 0x00);
    GcOut(0x00, 0x00);
  }
}

}  // namespace pc
