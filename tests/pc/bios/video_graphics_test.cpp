// The video BIOS in graphics modes: pixels (AH=0Ch/0Dh) at the addresses each
// mode keeps them, characters from the graphics font (AH=09h, 0Eh) and read
// back (AH=08h), teletype scrolling, window scrolling, pages and the CGA
// palette service on an EGA/VGA.
#include "bios_fixture.h"
#include "pc/bios/font_data.h"
#include "pc/video/vga.h"

namespace pc::test {
namespace {

class VideoGraphicsTest : public BiosTest {
 protected:
  void SetMode(uint8_t al) {
    Int(0x10, uint16_t(al));
    ASSERT_EQ(B(bda::kVideoMode), al);
  }
  void Pixel(uint16_t x, uint16_t y, uint8_t colour, uint8_t page = 0) {
    Regs r;
    r.SetAX(uint16_t(0x0C00 | colour));
    r.SetBH(page);
    r.SetCX(x);
    r.SetDX(y);
    Int(0x10, r);
  }
  uint8_t PixelAt(uint16_t x, uint16_t y, uint8_t page = 0) {
    Regs r;
    r.SetAX(0x0D00);
    r.SetBH(page);
    r.SetCX(x);
    r.SetDX(y);
    return Int(0x10, r).AL();
  }
  void Char(uint8_t ch, uint8_t colour, uint16_t count = 1, uint8_t ah = 0x09) {
    Regs r;
    r.SetAX(uint16_t((ah << 8) | ch));
    r.SetBX(colour);
    r.SetCX(count);
    Int(0x10, r);
  }
  uint8_t CharAt() { return Int(0x10, uint16_t(0x0800)).AL(); }
  void Tty(uint8_t c, uint8_t colour) {
    Regs r;
    r.SetAX(uint16_t(0x0E00 | c));
    r.SetBL(colour);
    Int(0x10, r);
  }
  uint8_t Peek(uint16_t seg, uint16_t off) { return m->Mem().Read8(FarPtr(seg, off)); }
  VgaAdapter& Vga() { return dynamic_cast<VgaAdapter&>(m->video()); }
};

TEST_F(VideoGraphicsTest, PixelsGoWhereEachModeKeepsThem) {
  struct Case {
    AdapterKind adapter;
    uint8_t mode;
    uint16_t x, y;
    uint8_t colour;
    uint16_t seg, off;   // the byte that holds the pixel
    uint8_t bits;        // the pixel's bits in it (CGA, plane 0 of the planar modes)
  };
  constexpr Case kCases[] = {
      {AdapterKind::kVga, 0x04, 3, 1, 2, 0xB800, 0x2000, 0x02},
      {AdapterKind::kCga, 0x04, 5, 2, 3, 0xB800, 0x0051, 0x30},
      {AdapterKind::kVga, 0x06, 9, 2, 1, 0xB800, 0x0051, 0x40},
      {AdapterKind::kCga, 0x06, 639, 199, 1, 0xB800, 0x3F3F, 0x01},
      {AdapterKind::kVga, 0x0D, 17, 3, 9, 0xA000, 0x007A, 0x40},
      {AdapterKind::kVga, 0x0E, 17, 3, 11, 0xA000, 0x00F2, 0x40},
      {AdapterKind::kEga, 0x10, 639, 349, 13, 0xA000, 0x6D5F, 0x01},
      {AdapterKind::kVga, 0x12, 9, 2, 5, 0xA000, 0x00A1, 0x40},
      {AdapterKind::kVga, 0x13, 10, 3, 0xC8, 0xA000, 0x03CA, 0xC8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << " mode " << std::hex << int(c.mode));
    Boot(c.adapter);
    SetMode(c.mode);
    Pixel(c.x, c.y, c.colour);
    EXPECT_EQ(PixelAt(c.x, c.y), c.colour);
    EXPECT_EQ(PixelAt(uint16_t(c.x - 1), c.y), 0);
    if (c.seg == 0xB800 || c.mode == 0x13) {
      EXPECT_EQ(Peek(c.seg, c.off), c.bits);
    } else {
      auto& vga = Vga();
      for (int p = 0; p < 4; ++p)
        EXPECT_EQ(vga.Plane(p, c.off), ((c.colour >> p) & 1) ? c.bits : 0) << "plane " << p;
    }
    // Bit 7 XORs the colour onto the pixel (not in the 256-colour mode).
    if (c.mode != 0x13) {
      Pixel(c.x, c.y, 0x81);
      EXPECT_EQ(PixelAt(c.x, c.y), c.colour ^ 1);
    }
  }
}

TEST_F(VideoGraphicsTest, CharactersAreDrawnFromTheGraphicsFontAndReadBack) {
  struct Case {
    AdapterKind adapter;
    uint8_t mode;
    uint8_t ch;
    uint8_t colour;
  };
  constexpr Case kCases[] = {
      {AdapterKind::kVga, 0x12, 'A', 0x0E}, {AdapterKind::kVga, 0x10, 'g', 0x05},
      {AdapterKind::kVga, 0x13, 'B', 0x28}, {AdapterKind::kVga, 0x04, 'C', 0x03},
      {AdapterKind::kCga, 0x06, 0xB1, 0x01}, {AdapterKind::kCga, 0x05, 0x03, 0x02},
      {AdapterKind::kEga, 0x0D, '#', 0x0C},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << " mode " << std::hex << int(c.mode));
    Boot(c.adapter);
    SetMode(c.mode);
    SetCursor(1, 2);
    Char(c.ch, c.colour, 2);
    const int h = c.mode >= 0x11 && c.mode <= 0x12 ? 16 : c.mode == 0x10 || c.mode == 0x0F ? 14 : 8;
    const uint8_t* font = h == 16 ? kFont8x16.data() : h == 14 ? kFont8x14.data() : kFont8x8.data();
    for (int row = 0; row < h; ++row) {
      for (int dx = 0; dx < 16; ++dx) {
        const bool on = font[c.ch * h + row] & (0x80 >> (dx % 8));
        ASSERT_EQ(PixelAt(uint16_t(16 + dx), uint16_t(h + row)), on ? c.colour : 0) << dx << "," << row;
      }
    }
    EXPECT_EQ(PixelAt(15, uint16_t(h)), 0);
    EXPECT_EQ(Cursor(), std::make_pair(1, 2));  // AH=09h leaves the cursor
    EXPECT_EQ(CharAt(), c.ch);
    SetCursor(1, 4);
    EXPECT_EQ(CharAt(), 0);  // an empty cell matches no glyph but the blank ones
  }
}

TEST_F(VideoGraphicsTest, XorCharactersAndTeletypeInGraphics) {
  Boot();
  SetMode(0x12);
  SetCursor(0, 0);
  Char('X', 0x8F);
  Char('X', 0x8F);
  EXPECT_EQ(PixelAt(0, 5) | PixelAt(3, 7) | PixelAt(6, 9), 0);  // drawn twice: gone
  // Teletype: characters in colour BL, CR and LF, scrolling at the bottom.
  SetCursor(29, 0);
  Tty('Z', 0x0A);
  EXPECT_EQ(Cursor(), std::make_pair(29, 1));
  // A dot of the glyph: its first row with a dot, and that dot's column.
  int line = 0, x = 0;
  while (!kFont8x16['Z' * 16 + line]) ++line;
  while (!(kFont8x16['Z' * 16 + line] & (0x80 >> x))) ++x;
  EXPECT_EQ(PixelAt(uint16_t(x), uint16_t(29 * 16 + line)), 0x0A);
  Tty('\r', 0x0A);
  Tty('\n', 0x0A);
  EXPECT_EQ(Cursor(), std::make_pair(29, 0));
  EXPECT_EQ(PixelAt(uint16_t(x), uint16_t(28 * 16 + line)), 0x0A);  // moved up a row
  EXPECT_EQ(PixelAt(uint16_t(x), uint16_t(29 * 16 + line)), 0);
  SetCursor(28, 0);
  EXPECT_EQ(CharAt(), 'Z');
}

TEST_F(VideoGraphicsTest, ScrollingMovesPixelRowsAndFillsWithTheColour) {
  for (uint8_t mode : {0x13, 0x12, 0x04}) {
    SCOPED_TRACE(int(mode));
    Boot();
    SetMode(mode);
    const int h = mode == 0x12 ? 16 : 8;
    Pixel(20, uint16_t(2 * h + 1), 3);  // in cell (2, 2)
    Pixel(60, uint16_t(2 * h + 1), 3);  // in cell (2, 7): outside the window
    Regs r;
    r.SetAX(0x0601);  // up one line
    r.SetBH(0x01);    // fill colour
    r.SetCX(0x0101);  // rows 1-4, columns 1-5
    r.SetDX(0x0405);
    Int(0x10, r);
    EXPECT_EQ(PixelAt(20, uint16_t(h + 1)), 3);
    EXPECT_EQ(PixelAt(20, uint16_t(2 * h + 1)), 0);
    EXPECT_EQ(PixelAt(60, uint16_t(2 * h + 1)), 3);
    EXPECT_EQ(PixelAt(20, uint16_t(4 * h + 2)), 1);  // the freed row
    EXPECT_EQ(PixelAt(20, uint16_t(5 * h)), 0);      // below the window
    EXPECT_EQ(PixelAt(7, uint16_t(4 * h + 2)), 0);   // left of it
  }
}

TEST_F(VideoGraphicsTest, PlanarModesHavePages) {
  Boot();
  SetMode(0x0D);
  Pixel(0, 0, 4, 1);
  EXPECT_EQ(PixelAt(0, 0, 1), 4);
  EXPECT_EQ(PixelAt(0, 0, 0), 0);
  EXPECT_EQ(Vga().Plane(2, 0x2000), 0x80);
  Int(0x10, uint16_t(0x0501));
  EXPECT_EQ(B(bda::kActivePage), 1);
  EXPECT_EQ(W(bda::kPageStart), 0x2000);
  EXPECT_EQ(Vga().Crtc(0x0C), 0x20);
  EXPECT_EQ(Vga().Crtc(0x0D), 0x00);
  Int(0x10, uint16_t(0x0508));  // mode 0Dh has pages 0-7
  EXPECT_EQ(B(bda::kActivePage), 1);
  SetMode(0x12);
  Int(0x10, uint16_t(0x0501));  // one page only
  EXPECT_EQ(B(bda::kActivePage), 0);
}

TEST_F(VideoGraphicsTest, CgaPaletteServiceOnTheVgaSetsTheAttributePalette) {
  Boot();
  SetMode(0x04);
  auto palette = [this](uint8_t i) {
    m->Io().In8(0x3DA);
    m->Io().Out8(0x3C0, i);
    const uint8_t v = m->Io().In8(0x3C1);
    m->Io().In8(0x3DA);
    m->Io().Out8(0x3C0, 0x20);
    return v;
  };
  EXPECT_EQ(palette(1), 0x13);
  Regs r;
  r.SetAH(0x0B);
  r.SetBX(0x0100);  // palette 0: green, red, brown
  Int(0x10, r);
  EXPECT_EQ(palette(1), 0x12);
  EXPECT_EQ(palette(2), 0x14);
  EXPECT_EQ(palette(3), 0x16);
  r.SetBX(0x0001);  // background blue, intensity off
  Int(0x10, r);
  EXPECT_EQ(palette(0), 0x01);
  EXPECT_EQ(palette(0x11), 0x01);
  EXPECT_EQ(palette(3), 0x06);
}

}  // namespace
}  // namespace pc::test
