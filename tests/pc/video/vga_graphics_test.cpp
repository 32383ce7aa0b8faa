// EGA/VGA graphics at register level: write mode 2 and 3 with the logic
// functions, latch copies, the linear two-plane modes, the 64 KB EGA, and what
// mode sets with and without the keep-memory bit leave in the planes.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "pc/bios/bda.h"
#include "pc/bios/font_data.h"
#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc {
namespace {

MachineConfig Config(AdapterKind kind = AdapterKind::kVga, uint16_t egaKb = 256) {
  MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.mouse = false;
  cfg.emsKb = 0;
  cfg.clockStart = 0;
  cfg.adapter = kind;
  cfg.egaMemoryKb = egaKb;
  return cfg;
}

class VgaGraphicsTest : public ::testing::Test {
 protected:
  void Boot(const MachineConfig& cfg) {
    m = std::make_unique<Machine>(cfg);
    vga = dynamic_cast<VgaAdapter*>(&m->video());
    ASSERT_NE(vga, nullptr);
  }
  void SetUp() override { Boot(Config()); }
  void Seq(uint8_t i, uint8_t v) { m->Io().Out8(0x3C4, i), m->Io().Out8(0x3C5, v); }
  void Gc(uint8_t i, uint8_t v) { m->Io().Out8(0x3CE, i), m->Io().Out8(0x3CF, v); }
  bool SetMode(uint8_t al) {
    Regs r;
    r.SetAX(al);
    m->Int(0x10, r);
    return m->Mem().Read8(bda::Linear(bda::kVideoMode)) == (al & 0x7F);
  }
  // One byte per plane at a plane address, written plane by plane in mode 12h.
  void PutPlanes(uint16_t addr, std::array<uint8_t, 4> v) {
    for (uint8_t p = 0; p < 4; ++p) {
      Seq(0x02, uint8_t(1 << p));
      m->Mem().Write8(FarPtr(0xA000, addr), v[p]);
    }
    Seq(0x02, 0x0F);
  }
  std::array<uint8_t, 4> Planes(uint16_t addr) {
    return {vga->Plane(0, addr), vga->Plane(1, addr), vga->Plane(2, addr), vga->Plane(3, addr)};
  }
  // A pattern that differs per plane and address.
  static uint8_t Pattern(int plane, uint32_t addr) {
    return static_cast<uint8_t>((addr * 7 + (addr >> 8) * 13 + plane * 0x55 + 1) & 0xFF);
  }

  std::unique_ptr<Machine> m;
  VgaAdapter* vga = nullptr;
};

TEST_F(VgaGraphicsTest, WriteModeTwoCombinesTheColourWithTheLatchesUnderTheBitMask) {
  // Latches 0Fh 33h 55h FFh; colour 0Ah sets planes 1 and 3; bit mask 3Ch.
  struct Case {
    const char* name;
    uint8_t function;
    std::array<uint8_t, 4> expect;
  };
  constexpr Case kCases[] = {
      {"replace", 0x00, {0x03, 0x3F, 0x41, 0xFF}},
      {"AND", 0x08, {0x03, 0x33, 0x41, 0xFF}},
      {"OR", 0x10, {0x0F, 0x3F, 0x55, 0xFF}},
      {"XOR", 0x18, {0x0F, 0x0F, 0x55, 0xC3}},
  };
  ASSERT_TRUE(SetMode(0x12));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Gc(0x05, 0x00);
    Gc(0x03, 0x00);
    Gc(0x08, 0xFF);
    PutPlanes(0x100, {0x0F, 0x33, 0x55, 0xFF});
    Gc(0x05, 0x02);
    Gc(0x03, c.function);
    Gc(0x08, 0x3C);
    m->Mem().Read8(FarPtr(0xA000, 0x100));
    m->Mem().Write8(FarPtr(0xA000, 0x100), 0x0A);
    EXPECT_EQ(Planes(0x100), c.expect);
  }
}

TEST_F(VgaGraphicsTest, WriteModeThreeMasksTheSetResetColourWithTheRotatedByte) {
  ASSERT_TRUE(SetMode(0x12));
  PutPlanes(0x200, {0x0F, 0x33, 0x55, 0xFF});
  m->Mem().Read8(FarPtr(0xA000, 0x200));
  Gc(0x00, 0x06);  // planes 1 and 2
  Gc(0x03, 0x02);  // rotate right by 2, replace
  Gc(0x08, 0xF0);
  Gc(0x05, 0x03);
  m->Mem().Write8(FarPtr(0xA000, 0x200), 0xC3);  // rotated: F0h, masked: F0h
  EXPECT_EQ(Planes(0x200), (std::array<uint8_t, 4>{0x0F, 0xF3, 0xF5, 0x0F}));
  Gc(0x03, 0x1A);  // the same with XOR
  m->Mem().Read8(FarPtr(0xA000, 0x200));
  m->Mem().Write8(FarPtr(0xA000, 0x200), 0xC3);
  EXPECT_EQ(Planes(0x200), (std::array<uint8_t, 4>{0x0F, 0x03, 0x05, 0x0F}));
}

TEST_F(VgaGraphicsTest, WriteModeOneCopiesTheLatchesIntoTheEnabledPlanes) {
  ASSERT_TRUE(SetMode(0x12));
  PutPlanes(0x10, {0x11, 0x22, 0x44, 0x88});
  PutPlanes(0x20, {0xAA, 0xAA, 0xAA, 0xAA});
  Gc(0x05, 0x01);
  Gc(0x08, 0x00);  // the bit mask does not matter to write mode 1
  Seq(0x02, 0x05);
  m->Mem().Read8(FarPtr(0xA000, 0x10));
  m->Mem().Write8(FarPtr(0xA000, 0x20), 0x00);
  EXPECT_EQ(Planes(0x20), (std::array<uint8_t, 4>{0x11, 0xAA, 0x44, 0xAA}));
}

TEST_F(VgaGraphicsTest, ReadModeOneHonoursColourDontCare) {
  ASSERT_TRUE(SetMode(0x12));
  // Pixel colours, left to right: 5, 5, 7, 1, 4, 0, 5, 13.
  PutPlanes(0x40, {0xF3, 0x20, 0xEB, 0x01});
  Gc(0x05, 0x08);
  Gc(0x02, 0x05);
  Gc(0x07, 0x0F);
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 0x40)), 0xC2);  // exactly colour 5
  Gc(0x07, 0x07);  // plane 3 does not count: 13 matches too
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 0x40)), 0xC3);
  Gc(0x07, 0x05);  // planes 0 and 2 only: 7 and 13 match
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 0x40)), 0xE3);
}

TEST_F(VgaGraphicsTest, TheTwoColourModesReadBackWhatTheyWriteAtEveryAddress) {
  // Modes 0Fh and 11h are linear bitmaps at A000h: a byte written at any
  // address (odd ones too) reads back there.
  for (uint8_t mode : {0x0F, 0x11}) {
    SCOPED_TRACE(int(mode));
    ASSERT_TRUE(SetMode(mode));
    for (uint16_t a : {0x0000, 0x0001, 0x004F, 0x1235, 0x6D5F}) m->Mem().Write8(FarPtr(0xA000, a), uint8_t(a ^ 0x5A));
    for (uint16_t a : {0x0000, 0x0001, 0x004F, 0x1235, 0x6D5F}) {
      EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, a)), uint8_t(a ^ 0x5A)) << a;
      EXPECT_EQ(vga->Plane(0, a), uint8_t(a ^ 0x5A)) << a;
    }
  }
}

TEST_F(VgaGraphicsTest, Mode13hWithChainFourOffShowsThePlanarLayout) {
  ASSERT_TRUE(SetMode(0x13));
  m->Mem().Write8(FarPtr(0xA000, 6), 0x42);  // pixel 6: plane 2 at address 4
  EXPECT_EQ(vga->Plane(2, 4), 0x42);
  Seq(0x04, 0x06);  // unchained: CPU address = plane address
  Gc(0x05, 0x00);
  Gc(0x04, 0x02);
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 4)), 0x42);
  Seq(0x02, 0x09);
  m->Mem().Write8(FarPtr(0xA000, 9), 0x77);
  EXPECT_EQ(vga->Plane(0, 9), 0x77);
  EXPECT_EQ(vga->Plane(3, 9), 0x77);
  EXPECT_EQ(vga->Plane(1, 9), 0x00);
}

TEST_F(VgaGraphicsTest, KeepMemoryModeSetsKeepWhatARealVgaKeeps) {
  ASSERT_TRUE(SetMode(0x12));
  for (uint8_t p = 0; p < 4; ++p) {
    Seq(0x02, uint8_t(1 << p));
    for (uint32_t a = 0; a < 0x10000; ++a) m->Mem().Write8(FarPtr(0xA000, uint16_t(a)), Pattern(p, a));
  }
  // Text mode, memory kept: only the font goes into plane 2 (block 0, 8 KB).
  ASSERT_TRUE(SetMode(0x83));
  auto expectKept = [&](const char* when) {
    SCOPED_TRACE(when);
    int wrong = 0;
    for (uint32_t a = 0; a < 0x10000 && wrong < 5; ++a) {
      for (int p = 0; p < 4; ++p) {
        uint8_t want = Pattern(p, a);
        if (p == 2 && a < 0x2000) {
          const uint32_t ch = a / 32, row = a % 32;
          want = row < 16 ? kFont8x16[ch * 16 + row] : 0;
        }
        if (vga->Plane(p, uint16_t(a)) != want) {
          ADD_FAILURE() << "plane " << p << " address " << std::hex << a;
          ++wrong;
        }
      }
    }
  };
  expectKept("83h");
  EXPECT_EQ(m->Mem().Read8(bda::Linear(bda::kEgaInfo)) & 0x80, 0x80);
  Regs r;
  r.SetAH(0x0F);
  m->Int(0x10, r);
  EXPECT_EQ(r.AL(), 0x83);
  // Back to the graphics mode, memory kept: nothing changes.
  ASSERT_TRUE(SetMode(0x92));
  expectKept("92h");
  // Without the bit, text mode blanks 16K cells in planes 0 and 1 (the even
  // plane addresses below 8000h) and leaves the rest.
  ASSERT_TRUE(SetMode(0x03));
  EXPECT_EQ(vga->Plane(0, 0x7FFE), 0x20);
  EXPECT_EQ(vga->Plane(1, 0x7FFE), 0x07);
  EXPECT_EQ(vga->Plane(0, 0x0101), Pattern(0, 0x0101));
  EXPECT_EQ(vga->Plane(0, 0x8000), Pattern(0, 0x8000));
  EXPECT_EQ(vga->Plane(3, 0x0100), Pattern(3, 0x0100));
  EXPECT_EQ(vga->Plane(2, 0x4000), Pattern(2, 0x4000));
  // A graphics mode set clears all four planes.
  ASSERT_TRUE(SetMode(0x12));
  for (uint32_t a : {0x0000u, 0x2000u, 0x9FFFu, 0xFFFFu})
    EXPECT_EQ(Planes(uint16_t(a)), (std::array<uint8_t, 4>{0, 0, 0, 0})) << a;
}

TEST_F(VgaGraphicsTest, AnEgaWithSixtyFourKilobytesHasSixteenKilobytePlanes) {
  Boot(Config(AdapterKind::kEga, 64));
  Regs r;
  r.SetAH(0x12);
  r.SetBL(0x10);
  m->Int(0x10, r);
  EXPECT_EQ(r.BL(), 0x00);  // 64 KB: the system takes two planes
  EXPECT_EQ(m->Mem().Read8(bda::Linear(bda::kEgaInfo)) & 0x60, 0x00);
  EXPECT_FALSE(SetMode(0x10));
  ASSERT_TRUE(SetMode(0x0E));
  m->Mem().Write8(FarPtr(0xA000, 0x0010), 0x12);
  m->Mem().Write8(FarPtr(0xA000, 0x4010), 0x34);  // the same plane address
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xA000, 0x0010)), 0x34);
  // Text pages above 16 KB of window take the odd plane addresses and do not
  // disturb page 0.
  ASSERT_TRUE(SetMode(0x03));
  m->Mem().Write16(FarPtr(0xB800, 0x0000), 0x1F41);
  m->Mem().Write16(FarPtr(0xB800, 0x4000), 0x2E42);
  EXPECT_EQ(m->Mem().Read16(FarPtr(0xB800, 0x0000)), 0x1F41);
  EXPECT_EQ(m->Mem().Read16(FarPtr(0xB800, 0x4000)), 0x2E42);
  EXPECT_EQ(vga->Plane(0, 1), 0x42);

  Boot(Config(AdapterKind::kEga, 128));
  r = Regs();
  r.SetAH(0x12);
  r.SetBL(0x10);
  m->Int(0x10, r);
  EXPECT_EQ(r.BL(), 0x01);
  EXPECT_TRUE(SetMode(0x10));
}

}  // namespace
}  // namespace pc
