// The frame renderer: small test patterns in each mode of each adapter, put
// into video memory as programs do, compared with the pixels a display shows
// (frame size at the mode's own resolution, colours through the palettes),
// with the text cursor, blinking, underline and the mouse driver's cursor.
#include <gtest/gtest.h>

#include <memory>

#include "pc/bios/bda.h"
#include "pc/bios/font_data.h"
#include "pc/machine.h"
#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"
#include "pc/video/render.h"

namespace pc {
namespace {

constexpr uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kGreen = 0x00AA00, kCyan = 0x00AAAA, kRed = 0xAA0000,
                   kMagenta = 0xAA00AA, kBrown = 0xAA5500, kGrey = 0xAAAAAA, kLightBlue = 0x5555FF,
                   kLightCyan = 0x55FFFF, kLightRed = 0xFF5555, kLightGreen = 0x55FF55, kLightMagenta = 0xFF55FF,
                   kYellow = 0xFFFF55, kWhite = 0xFFFFFF;

class RenderTest : public ::testing::Test {
 protected:
  void Boot(AdapterKind kind, bool mouse = false, bool monoDisplay = false) {
    MachineConfig cfg;
    cfg.virtualTime = true;
    cfg.mouse = mouse;
    cfg.emsKb = 0;
    cfg.clockStart = 0;
    cfg.adapter = kind;
    cfg.monoDisplay = monoDisplay;
    m = std::make_unique<Machine>(cfg);
  }
  void SetMode(uint8_t mode) {
    Regs r;
    r.SetAX(mode);
    m->Int(0x10, r);
    ASSERT_EQ(m->Mem().Read8(bda::Linear(bda::kVideoMode)), mode);
  }
  void Seq(uint8_t i, uint8_t v) { m->Io().Out8(0x3C4, i), m->Io().Out8(0x3C5, v); }
  void Poke(uint16_t seg, uint16_t off, uint8_t v) { m->Mem().Write8(FarPtr(seg, off), v); }
  // Eight planar pixels at a byte address: colour bits spread over the planes.
  void PlanarByte(uint16_t addr, const uint8_t (&colours)[8]) {
    for (uint8_t p = 0; p < 4; ++p) {
      uint8_t b = 0;
      for (int i = 0; i < 8; ++i) b = static_cast<uint8_t>(b | (((colours[i] >> p) & 1) << (7 - i)));
      Seq(0x02, uint8_t(1 << p));
      Poke(0xA000, addr, b);
    }
    Seq(0x02, 0x0F);
  }
  Frame Render(const RenderOptions& o = {}) {
    Frame f;
    RenderFrame(m->video(), f, o);
    return f;
  }

  std::unique_ptr<Machine> m;
};

TEST_F(RenderTest, PlanarModesAtTheirOwnResolutionWithTheDefaultColours) {
  struct Case {
    uint8_t mode;
    int width, height;
    uint16_t bytesPerLine;
    uint32_t colour9;  // light blue, through the mode's palette and DAC
  };
  constexpr Case kCases[] = {
      {0x0D, 320, 200, 40, kLightBlue}, {0x0E, 640, 200, 80, kLightBlue},
      {0x10, 640, 350, 80, kLightBlue}, {0x12, 640, 480, 80, kLightBlue},
  };
  constexpr uint8_t kColours[8] = {0, 1, 6, 9, 15, 4, 2, 14};
  constexpr uint32_t kRgb[8] = {kBlack, kBlue, kBrown, kLightBlue, kWhite, kRed, kGreen, kYellow};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.mode));
    Boot(AdapterKind::kVga);
    SetMode(c.mode);
    // The pattern at the top left and at the bottom right corner.
    PlanarByte(0, kColours);
    PlanarByte(uint16_t((c.height - 1) * c.bytesPerLine + c.bytesPerLine - 1), kColours);
    Frame f = Render();
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, c.height);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(f.Rgb(i, 0), kRgb[i]) << i;
      EXPECT_EQ(f.Rgb(c.width - 8 + i, c.height - 1), kRgb[i]) << i;
    }
    EXPECT_EQ(f.Rgb(8, 0), kBlack);
    EXPECT_EQ(f.Rgb(0, 1), kBlack);
    EXPECT_EQ(f.Rgb(3, 0), c.colour9);
  }
}

TEST_F(RenderTest, TwoColourModesOnTheVga) {
  Boot(AdapterKind::kVga);
  // Mode 11h: plane 0 alone, set dots white.
  SetMode(0x11);
  Poke(0xA000, 0, 0xA0);
  Poke(0xA000, 80 * 479 + 79, 0x01);
  Frame f = Render();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.Rgb(0, 0), kWhite);
  EXPECT_EQ(f.Rgb(1, 0), kBlack);
  EXPECT_EQ(f.Rgb(2, 0), kWhite);
  EXPECT_EQ(f.Rgb(639, 479), kWhite);
  // Mode 0Fh: plane 0 the dot, plane 2 the intensity, in greys.
  SetMode(0x0F);
  Seq(0x02, 0x01);
  Poke(0xA000, 0, 0xC0);
  Seq(0x02, 0x04);
  Poke(0xA000, 0, 0xA0);
  f = Render();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 350);
  EXPECT_EQ(f.Rgb(0, 0), kWhite);
  EXPECT_EQ(f.Rgb(1, 0), kGrey);
  EXPECT_EQ(f.Rgb(3, 0), kBlack);
}

TEST_F(RenderTest, PaletteRegistersAndTheDacDecideTheColours) {
  Boot(AdapterKind::kVga);
  SetMode(0x12);
  constexpr uint8_t kColours[8] = {1, 1, 2, 2, 3, 3, 0, 0};
  PlanarByte(0, kColours);
  Regs r;
  r.SetAX(0x1000);  // palette register 1 := 3Fh (white)
  r.SetBX(0x3F01);
  m->Int(0x10, r);
  r.SetAX(0x1010);  // DAC register 2 := (63, 0, 32)
  r.SetBX(0x0002);
  r.SetDH(63);
  r.SetCH(0);
  r.SetCL(32);
  m->Int(0x10, r);
  Frame f = Render();
  EXPECT_EQ(f.Rgb(0, 0), kWhite);
  EXPECT_EQ(f.Rgb(2, 0), 0xFF0082u);
  EXPECT_EQ(f.Rgb(4, 0), kCyan);
  // The plane enable register masks planes out of the colour.
  m->Io().In8(0x3DA);
  m->Io().Out8(0x3C0, 0x32);  // index 12h, palette shown
  m->Io().Out8(0x3C0, 0x0E);
  EXPECT_EQ(Render().Rgb(0, 0), kBlack);    // colour 1 loses plane 0
  EXPECT_EQ(Render().Rgb(4, 0), 0xFF0082u);  // colour 3 shows as 2
}

TEST_F(RenderTest, APictureViewersPaletteLoadShowsItsOwnColours) {
  // Palette registers 0-15 := 0-15 and the border 0 (AX=1002h), then DAC
  // registers 0-15 from a table of 6-bit levels (AX=1012h).
  Boot(AdapterKind::kVga);
  SetMode(0x12);
  const FarPtr table(0x2000, 0);
  for (uint8_t i = 0; i < 16; ++i) m->Mem().Write8(table + i, i);
  m->Mem().Write8(table + 16, 0);
  Regs r;
  r.SetAX(0x1002);
  r.es = table.seg;
  r.SetDX(table.off);
  m->Int(0x10, r);
  const FarPtr dac(0x2000, 0x40);
  for (uint8_t i = 0; i < 16; ++i) {
    m->Mem().Write8(dac + 3u * i, uint8_t(i * 4));       // red rises
    m->Mem().Write8(dac + 3u * i + 1, uint8_t(63 - i));  // green falls
    m->Mem().Write8(dac + 3u * i + 2, 32);
  }
  r.SetAX(0x1012);
  r.SetBX(0);
  r.SetCX(16);
  r.es = dac.seg;
  r.SetDX(dac.off);
  m->Int(0x10, r);
  constexpr uint8_t kColours[8] = {0, 6, 9, 15, 0, 0, 0, 0};
  PlanarByte(0, kColours);
  Frame f = Render();
  auto rgb = [](uint32_t i) {
    return (uint32_t(Dac6To8(uint8_t(i * 4))) << 16) | (uint32_t(Dac6To8(uint8_t(63 - i))) << 8) | 0x82u;
  };
  EXPECT_EQ(f.Rgb(0, 0), rgb(0));
  EXPECT_EQ(f.Rgb(1, 0), rgb(6));
  EXPECT_EQ(f.Rgb(2, 0), rgb(9));
  EXPECT_EQ(f.Rgb(3, 0), rgb(15));
}

TEST_F(RenderTest, Mode13hIsOneBytePerPixelThroughTheDac) {
  Boot(AdapterKind::kVga);
  SetMode(0x13);
  Poke(0xA000, 0, 0x04);
  Poke(0xA000, 1, 0x1F);
  Poke(0xA000, 2, 0x20);
  Poke(0xA000, 319, 0x0E);
  Poke(0xA000, 320, 0x0F);
  Poke(0xA000, 63999, 0x09);
  Frame f = Render();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(f.Rgb(0, 0), kRed);
  EXPECT_EQ(f.Rgb(1, 0), kWhite);
  EXPECT_EQ(f.Rgb(2, 0), 0x0000FFu);  // the first hue of the ring
  EXPECT_EQ(f.Rgb(319, 0), kYellow);
  EXPECT_EQ(f.Rgb(0, 1), kWhite);
  EXPECT_EQ(f.Rgb(319, 199), kLightBlue);
  EXPECT_EQ(f.Index(1, 0), 0x1F);
}

TEST_F(RenderTest, CgaModesOnTheVgaInterleaveTheirRows) {
  Boot(AdapterKind::kVga);
  SetMode(0x04);
  Poke(0xB800, 0x0000, 0x1B);  // row 0: colours 0 1 2 3
  Poke(0xB800, 0x2000, 0xE4);  // row 1: 3 2 1 0
  Poke(0xB800, 0x0050, 0xC0);  // row 2: colour 3
  Frame f = Render();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  const uint32_t row0[4] = {kBlack, kLightCyan, kLightMagenta, kWhite};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(f.Rgb(x, 0), row0[x]) << x;
    EXPECT_EQ(f.Rgb(3 - x, 1), row0[x]) << x;
  }
  EXPECT_EQ(f.Rgb(0, 2), kWhite);
  EXPECT_EQ(f.Rgb(0, 3), kBlack);

  SetMode(0x06);
  Poke(0xB800, 0x0000, 0x81);
  Poke(0xB800, 0x2000 + 79, 0x01);
  f = Render();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(f.Rgb(0, 0), kWhite);
  EXPECT_EQ(f.Rgb(1, 0), kBlack);
  EXPECT_EQ(f.Rgb(7, 0), kWhite);
  EXPECT_EQ(f.Rgb(639, 1), kWhite);
  EXPECT_EQ(f.Rgb(639, 0), kBlack);
}

TEST_F(RenderTest, TextModeDrawsTheFontFromPlaneTwoWithCursorBlinkAndNinthDot) {
  Boot(AdapterKind::kVga);
  m->Mem().Write16(FarPtr(0xB800, 0), 0x1E41);  // 'A', yellow on blue
  m->Mem().Write16(FarPtr(0xB800, 2), 0x0FC4);  // a line-drawing character
  m->Mem().Write16(FarPtr(0xB800, 4), 0x9E41);  // blinking 'A'
  RenderOptions off;
  off.cursorVisible = false;
  Frame f = Render(off);
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool on = x < 8 && (kFont8x16['A' * 16 + y] & (0x80 >> x));
      ASSERT_EQ(f.Rgb(x, y), on ? kYellow : kBlue) << x << "," << y;
    }
    // The line-drawing character goes on into the ninth dot, the letter does not.
    EXPECT_EQ(f.Rgb(9 + 8, y), (kFont8x16[0xC4 * 16 + y] & 1) ? kWhite : kBlack) << y;
  }
  // The cursor (shape 0607h, scaled to lines 13-14 of 16) sits at the start.
  f = Render();
  EXPECT_EQ(f.Rgb(1, 13), kYellow);
  EXPECT_EQ(f.Rgb(8, 14), kYellow);
  EXPECT_EQ(f.Rgb(1, 12), (kFont8x16['A' * 16 + 12] & 0x40) ? kYellow : kBlue);
  // A blinking character shows in the one phase only; the background is at most 7.
  const int bx = 18 + 2;  // a dot of the 'A' in the third cell
  int by = 0;
  while (!(kFont8x16['A' * 16 + by] & 0x20)) ++by;
  EXPECT_EQ(f.Rgb(bx, by), kYellow);
  off.blinkVisible = false;
  EXPECT_EQ(Render(off).Rgb(bx, by), kBlue);
  // Without blinking, bit 7 is a bright background.
  Regs r;
  r.SetAX(0x1003);
  r.SetBL(0);
  m->Int(0x10, r);
  EXPECT_EQ(Render(off).Rgb(bx, by), kYellow);
  EXPECT_EQ(Render(off).Rgb(18, 0), kLightBlue);
}

TEST_F(RenderTest, FortyColumnAndEgaTextAndMonochromeUnderline) {
  Boot(AdapterKind::kVga);
  SetMode(0x01);
  EXPECT_EQ(Render().width, 360);
  EXPECT_EQ(Render().height, 400);

  Boot(AdapterKind::kEga);
  Frame f = Render();
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 350);

  // Mode 7: attribute 01h underlines on the line the CRTC's register 14h names.
  for (auto [kind, mono] : {std::pair{AdapterKind::kVga, true}, std::pair{AdapterKind::kEga, true}}) {
    SCOPED_TRACE(int(kind));
    Boot(kind, false, mono);
    ASSERT_EQ(m->Mem().Read8(bda::Linear(bda::kVideoMode)), 7);
    m->Mem().Write16(FarPtr(0xB000, 0), 0x0120);  // underlined blank
    m->Mem().Write16(FarPtr(0xB000, 2), 0x0720);  // plain blank
    m->Io().Out8(0x3B4, 0x14);
    const int underline = m->Io().In8(0x3B5) & 0x1F;
    m->Io().Out8(0x3B4, 0x09);
    const int height = (m->Io().In8(0x3B5) & 0x1F) + 1;
    ASSERT_LT(underline, height);
    RenderOptions noCursor;
    noCursor.cursorVisible = false;
    f = Render(noCursor);
    EXPECT_EQ(f.width, 720);
    EXPECT_NE(f.Rgb(3, underline), kBlack);
    EXPECT_EQ(f.Rgb(3, underline - 1), kBlack);
    EXPECT_EQ(f.Rgb(9 + 3, underline), kBlack);
  }
}

TEST_F(RenderTest, EgaColoursDependOnTheDisplay) {
  Boot(AdapterKind::kEga);
  SetMode(0x10);
  constexpr uint8_t kColours[8] = {6, 9, 14, 8, 0, 0, 0, 0};
  PlanarByte(0, kColours);
  Frame f = Render();
  EXPECT_EQ(f.Rgb(0, 0), kBrown);
  EXPECT_EQ(f.Rgb(1, 0), kLightBlue);
  EXPECT_EQ(f.Rgb(2, 0), kYellow);
  EXPECT_EQ(f.Rgb(3, 0), 0x555555u);
  // 200-line modes drive the display as RGBI: bit 4 is the intensity.
  SetMode(0x0D);
  PlanarByte(0, kColours);
  f = Render();
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 200);
  EXPECT_EQ(f.Rgb(0, 0), kBrown);
  EXPECT_EQ(f.Rgb(1, 0), kLightBlue);
  EXPECT_EQ(f.Rgb(2, 0), kYellow);
  // The monochrome EGA's mode 0Fh: plane 0 is the dot, plane 2 the intensity.
  Boot(AdapterKind::kEga, false, true);
  SetMode(0x0F);
  Seq(0x02, 0x01);
  Poke(0xA000, 0, 0xC0);
  Seq(0x02, 0x04);
  Poke(0xA000, 0, 0xA0);
  f = Render();
  EXPECT_EQ(f.height, 350);
  EXPECT_EQ(f.Rgb(0, 0), kWhite);  // both planes
  EXPECT_EQ(f.Rgb(1, 0), kGrey);   // the dot alone
  EXPECT_EQ(f.Rgb(2, 0), kWhite);  // intensity alone: shown bright (palette 18h)
  EXPECT_EQ(f.Rgb(3, 0), kBlack);
}

TEST_F(RenderTest, CgaPalettesAndText) {
  Boot(AdapterKind::kCga);
  Frame f = Render();
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 200);
  m->Mem().Write16(FarPtr(0xB800, 0), 0x4F41);
  RenderOptions noCursor;
  noCursor.cursorVisible = false;
  f = Render(noCursor);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(f.Rgb(x, y), (kFont8x8['A' * 8 + y] & (0x80 >> x)) ? kWhite : kRed) << x << "," << y;

  struct Case {
    uint8_t mode;
    uint16_t bh_bl;  // int 10h AH=0Bh
    uint32_t colours[4];
  };
  const Case kCases[] = {
      {0x04, 0xFFFF, {kBlack, kLightCyan, kLightMagenta, kWhite}},
      {0x04, 0x0100, {kBlack, kLightGreen, kLightRed, kYellow}},
      {0x04, 0x0001, {kBlue, kCyan, kMagenta, kGrey}},
      {0x05, 0xFFFF, {kBlack, kLightCyan, kLightRed, kWhite}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << std::hex << c.bh_bl);
    SetMode(c.mode);
    if (c.bh_bl != 0xFFFF) {
      Regs r;
      r.SetAH(0x0B);
      r.SetBX(c.bh_bl);
      m->Int(0x10, r);
    }
    Poke(0xB800, 0, 0x1B);
    f = Render();
    ASSERT_EQ(f.width, 320);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(f.Rgb(x, 0), c.colours[x]) << x;
  }
  SetMode(0x06);
  Poke(0xB800, 0x2000, 0x40);
  f = Render();
  EXPECT_EQ(f.Rgb(1, 1), kWhite);
  EXPECT_EQ(f.Rgb(1, 0), kBlack);
}

TEST_F(RenderTest, HerculesGraphicsUsesFourBanksAndTwoPages) {
  Boot(AdapterKind::kHercules);
  // The system's set-up of the card: configuration, mode, CRTC, mode with video on.
  IoBus& io = m->Io();
  io.Out8(0x3BF, 0x03);
  io.Out8(0x3B8, 0x02);
  constexpr uint8_t kCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  for (uint8_t i = 0; i < 12; ++i) {
    io.Out8(0x3B4, i);
    io.Out8(0x3B5, kCrtc[i]);
  }
  io.Out8(0x3B8, 0x0A);
  Poke(0xB000, 0x0000, 0x80);  // (0, 0)
  Poke(0xB000, 0x2000, 0x40);  // (1, 1)
  Poke(0xB000, 0x6000, 0x01);  // (7, 3)
  Poke(0xB000, 90, 0x80);      // (0, 4)
  Poke(0xB000, 0x6000 + 86 * 90 + 89, 0x01);  // (719, 347)
  Poke(0xB000, 0x8000, 0xFF);  // page 1
  Frame f = Render();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 348);
  EXPECT_NE(f.Rgb(0, 0), kBlack);
  EXPECT_EQ(f.Rgb(1, 0), kBlack);
  EXPECT_NE(f.Rgb(1, 1), kBlack);
  EXPECT_NE(f.Rgb(7, 3), kBlack);
  EXPECT_NE(f.Rgb(0, 4), kBlack);
  EXPECT_NE(f.Rgb(719, 347), kBlack);
  EXPECT_EQ(f.Rgb(0, 2), kBlack);
  io.Out8(0x3B8, 0x8A);  // show page 1
  f = Render();
  EXPECT_NE(f.Rgb(5, 0), kBlack);
  EXPECT_EQ(f.Rgb(0, 4), kBlack);
  io.Out8(0x3B8, 0x82);  // video off
  EXPECT_EQ(Render().Rgb(5, 0), kBlack);
  // Back to text: the 720x350 monochrome screen.
  Regs r;
  r.SetAX(0x0007);
  m->Int(0x10, r);
  f = Render();
  EXPECT_EQ(f.width, 720);
  EXPECT_EQ(f.height, 350);
}

TEST_F(RenderTest, MonochromeAttributes) {
  Boot(AdapterKind::kMda);
  m->Mem().Write16(FarPtr(0xB000, 0), 0x07DB);  // full block, normal
  m->Mem().Write16(FarPtr(0xB000, 2), 0x0FDB);  // intensified
  m->Mem().Write16(FarPtr(0xB000, 4), 0x70DB);  // reverse: dark block on light
  m->Mem().Write16(FarPtr(0xB000, 6), 0x00DB);  // invisible
  m->Mem().Write16(FarPtr(0xB000, 8), 0x0120);  // underlined blank
  Frame f = Render();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 350);
  EXPECT_EQ(f.Rgb(4, 5), kGrey);
  EXPECT_EQ(f.Rgb(8, 5), kGrey);  // the block reaches into the ninth dot
  EXPECT_EQ(f.Rgb(9 + 4, 5), kWhite);
  EXPECT_EQ(f.Rgb(18 + 4, 5), kBlack);
  EXPECT_EQ(f.Rgb(27 + 4, 5), kBlack);
  EXPECT_EQ(f.Rgb(36 + 4, 12), kGrey);
  EXPECT_EQ(f.Rgb(36 + 4, 11), kBlack);
}

TEST_F(RenderTest, TheMouseDriversCursorIsDrawnOverTheFrame) {
  Boot(AdapterKind::kVga, true);
  SetMode(0x12);
  auto call = [this](uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAX(ax);
    r.SetCX(cx);
    r.SetDX(dx);
    m->Int(0x33, r);
  };
  // A blue screen (plane 0 set everywhere).
  Seq(0x02, 0x01);
  for (uint16_t a = 0; a < 80 * 480; ++a) Poke(0xA000, a, 0xFF);
  Seq(0x02, 0x0F);
  call(0x00);
  call(0x04, 100, 50);
  MouseCursor c = m->mouse()->Cursor();
  RenderOptions o;
  o.mouse = &c;
  EXPECT_EQ(Render(o).Rgb(100, 50), kBlue);  // hidden after the reset
  call(0x01);
  c = m->mouse()->Cursor();
  Frame f = Render(o);
  EXPECT_EQ(f.Rgb(100, 50), kWhite);  // the arrow's tip
  EXPECT_EQ(f.Rgb(100, 52), kWhite);
  EXPECT_EQ(f.Rgb(101, 50), kBlack);  // its outline
  EXPECT_EQ(f.Rgb(99, 50), kBlue);    // untouched
  EXPECT_EQ(f.Rgb(120, 50), kBlue);
  // Video memory stays as it was.
  Regs r;
  r.SetAX(0x0D00);
  r.SetCX(100);
  r.SetDX(50);
  m->Int(0x10, r);
  EXPECT_EQ(r.AL(), 1);
  // The 320-pixel modes: the driver's x is doubled, the frame's is not.
  SetMode(0x13);
  call(0x00);
  call(0x04, 200, 20);
  call(0x01);
  c = m->mouse()->Cursor();
  f = Render(o);
  EXPECT_EQ(f.Index(100, 20), 0x0F);
  EXPECT_EQ(f.Index(200, 20), 0x00);
  // Text: the cell under the pointer with its colours inverted.
  SetMode(0x03);
  call(0x00);
  m->Mem().Write16(FarPtr(0xB800, (2 * 80 + 5) * 2), 0x1720);
  call(0x04, 5 * 8, 2 * 8);
  call(0x01);
  c = m->mouse()->Cursor();
  f = Render(o);
  EXPECT_EQ(f.Rgb(5 * 9 + 1, 2 * 16 + 1), kBrown);  // attribute 17h ^ 77h = 60h: brown background
}

}  // namespace
}  // namespace pc
