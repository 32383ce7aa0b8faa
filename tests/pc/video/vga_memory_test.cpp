// EGA/VGA video memory: text in planes 0 and 1 (odd/even), the font in plane 2,
// and the graphics controller's latches, write modes and read modes.
#include <gtest/gtest.h>

#include "pc/bios/font_data.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc {
namespace {

class VgaMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig cfg;
    cfg.virtualTime = true;
    cfg.mouse = false;
    cfg.emsKb = 0;
    cfg.clockStart = 0;
    m = std::make_unique<Machine>(cfg);
    vga = dynamic_cast<VgaAdapter*>(&m->video());
    ASSERT_NE(vga, nullptr);
  }
  void Seq(uint8_t i, uint8_t v) { m->Io().Out8(0x3C4, i), m->Io().Out8(0x3C5, v); }
  void Gc(uint8_t i, uint8_t v) { m->Io().Out8(0x3CE, i), m->Io().Out8(0x3CF, v); }
  // Planar addressing in the A000h window, as the graphics modes use it.
  void Planar() {
    Seq(0x04, 0x06);  // odd/even off
    Gc(0x05, 0x00);
    Gc(0x06, 0x05);   // A000h, 64 KB, graphics
    Seq(0x02, 0x0F);
  }

  std::unique_ptr<Machine> m;
  VgaAdapter* vga = nullptr;
};

TEST_F(VgaMemoryTest, TextCellsLiveInPlanesZeroAndOneAndTheFontInPlaneTwo) {
  m->Mem().Write16(FarPtr(0xB800, 2 * 81), 0x1E41);
  EXPECT_EQ(vga->Plane(0, 2 * 81), 0x41);
  EXPECT_EQ(vga->Plane(1, 2 * 81), 0x1E);
  EXPECT_EQ(vga->Plane(0, 2 * 81 + 1), 0x00);  // odd addresses stay unused
  for (int row = 0; row < 16; ++row) EXPECT_EQ(vga->Plane(2, 'A' * 32 + row), kFont8x16['A' * 16 + row]);
  // A text mode set keeps the rest of plane 2 and all of plane 3.
  Planar();
  Seq(0x02, 0x0C);
  m->Mem().Write8(FarPtr(0xA000, 0x3000), 0x99);
  Regs r;
  r.SetAX(0x0003);
  m->Int(0x10, r);
  EXPECT_EQ(vga->Plane(2, 0x3000), 0x99);
  EXPECT_EQ(vga->Plane(3, 0x3000), 0x99);
  EXPECT_EQ(vga->Plane(0, 0x3000), 0x20);
}

TEST_F(VgaMemoryTest, MapMaskAndReadMapSelectPlanes) {
  Planar();
  m->Mem().Write8(FarPtr(0xA000, 10), 0x00);
  Seq(0x02, 0x05);  // planes 0 and 2
  m->Mem().Write8(FarPtr(0xA000, 10), 0xA5);
  EXPECT_EQ(vga->Plane(0, 10), 0xA5);
  EXPECT_EQ(vga->Plane(1, 10), 0x00);
  EXPECT_EQ(vga->Plane(2, 10), 0xA5);
  for (uint8_t p = 0; p < 4; ++p) {
    Gc(0x04, p);
    EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 10)), (p % 2 == 0) ? 0xA5 : 0x00) << int(p);
  }
}

TEST_F(VgaMemoryTest, WriteModesCombineWithLatchesAndTheBitMask) {
  struct Case {
    const char* name;
    uint8_t mode, setReset, enable, function, bitMask, cpu;
    uint8_t expect[4];
  };
  // Latches hold 0Fh, 33h, 55h, FFh (planes 0-3) before each write.
  constexpr Case kCases[] = {
      {"mode 0 plain", 0, 0, 0, 0x00, 0xFF, 0xC3, {0xC3, 0xC3, 0xC3, 0xC3}},
      {"mode 0 bit mask", 0, 0, 0, 0x00, 0xF0, 0x00, {0x0F, 0x03, 0x05, 0x0F}},
      {"mode 0 set/reset", 0, 0x05, 0x0F, 0x00, 0xFF, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 0 AND", 0, 0, 0, 0x08, 0xFF, 0xF0, {0x00, 0x30, 0x50, 0xF0}},
      {"mode 0 OR", 0, 0, 0, 0x10, 0xFF, 0xF0, {0xFF, 0xF3, 0xF5, 0xFF}},
      {"mode 0 XOR", 0, 0, 0, 0x18, 0xFF, 0xFF, {0xF0, 0xCC, 0xAA, 0x00}},
      {"mode 0 rotate", 0, 0, 0, 0x01, 0xFF, 0x03, {0x81, 0x81, 0x81, 0x81}},
      {"mode 1 latch copy", 1, 0, 0, 0x00, 0x00, 0x00, {0x0F, 0x33, 0x55, 0xFF}},
      {"mode 2 colour", 2, 0, 0, 0x00, 0x3C, 0x09, {0x3F, 0x03, 0x41, 0xFF}},
      {"mode 3 masked", 3, 0x0A, 0, 0x00, 0xFF, 0xF0, {0x0F, 0xF3, 0x05, 0xFF}},
  };
  Planar();
  constexpr uint8_t kLatch[4] = {0x0F, 0x33, 0x55, 0xFF};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Load the latch pattern at offset 0 and read it into the latches.
    Gc(0x05, 0x00);
    Gc(0x01, 0x00);
    Gc(0x03, 0x00);
    Gc(0x08, 0xFF);
    for (uint8_t p = 0; p < 4; ++p) {
      Seq(0x02, uint8_t(1 << p));
      m->Mem().Write8(FarPtr(0xA000, 0), kLatch[p]);
    }
    Seq(0x02, 0x0F);
    m->Mem().Read8(FarPtr(0xA000, 0));
    Gc(0x00, c.setReset);
    Gc(0x01, c.enable);
    Gc(0x03, c.function);
    Gc(0x08, c.bitMask);
    Gc(0x05, c.mode);
    m->Mem().Write8(FarPtr(0xA000, 1), c.cpu);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga->Plane(p, 1), c.expect[p]) << "plane " << p;
  }
}

TEST_F(VgaMemoryTest, ReadModeOneComparesColours) {
  Planar();
  // Pixels (bit 7 leftmost): colours 0Fh, 0Fh, 01h, 00h, 0Fh, 00h, 0Fh, 0Fh.
  constexpr uint8_t kPlanes[4] = {0xEB, 0xCB, 0xCB, 0xCB};
  for (uint8_t p = 0; p < 4; ++p) {
    Seq(0x02, uint8_t(1 << p));
    m->Mem().Write8(FarPtr(0xA000, 5), kPlanes[p]);
  }
  Gc(0x05, 0x08);
  Gc(0x02, 0x0F);
  Gc(0x07, 0x0F);
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 5)), 0xCB);
  Gc(0x02, 0x00);
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 5)), 0x14);
  Gc(0x07, 0x00);  // nothing counts: every pixel matches
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 5)), 0xFF);
}

TEST_F(VgaMemoryTest, Mode13hChainsFourPlanesAndLoadsThe256ColourPalette) {
  Regs r;
  r.SetAX(0x0013);
  m->Int(0x10, r);
  for (uint16_t x = 0; x < 8; ++x) m->Mem().Write8(FarPtr(0xA000, x), uint8_t(0x10 + x));
  EXPECT_EQ(vga->Plane(1, 4), 0x15);  // pixel 5: plane 1, address 4
  EXPECT_EQ(vga->Plane(3, 0), 0x13);
  for (uint16_t x = 0; x < 8; ++x) EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, x)), 0x10 + x);
  EXPECT_EQ(vga->Dac(15), (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(vga->Dac(16), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(vga->Dac(31), (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(vga->Dac(32), (std::array<uint8_t, 3>{0, 0, 63}));  // the first hue: blue
  EXPECT_EQ(vga->Dac(40), (std::array<uint8_t, 3>{63, 0, 0}));  // red
  EXPECT_EQ(vga->Dac(255), (std::array<uint8_t, 3>{0, 0, 0}));
  r.SetAX(0x0012);
  m->Int(0x10, r);
  EXPECT_EQ(vga->Dac(0x3F), (std::array<uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(vga->Dac(0x14), (std::array<uint8_t, 3>{42, 21, 0}));  // brown
}

TEST_F(VgaMemoryTest, FontLoadsWriteCharacterGeneratorBlocks) {
  const uint8_t glyph[3] = {0x81, 0x42, 0x24};
  vga->LoadFont(1, 'Z', 1, 3, glyph);
  EXPECT_EQ(vga->Plane(2, 0x4000 + 'Z' * 32 + 1), 0x42);
  EXPECT_EQ(vga->Plane(2, 0x4000 + 'Z' * 32 + 3), 0x00);
  vga->LoadFont(4, 0, 1, 3, glyph);
  EXPECT_EQ(vga->Plane(2, 0x2000), 0x81);
}

}  // namespace
}  // namespace pc
