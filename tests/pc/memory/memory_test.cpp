// Address space: segment wrap, ROM protection, device pages, spans and moves.
#include "pc/memory/memory.h"

#include <gtest/gtest.h>

#include <map>

namespace pc {
namespace {

TEST(Memory, LittleEndianAndOffsetWrap) {
  Memory m;
  m.Write32(FarPtr(0x1000, 0xFFFE), 0x11223344);
  // The dword wraps inside segment 1000h: bytes at FFFE, FFFF, 0000, 0001.
  EXPECT_EQ(m.Read8(0x1FFFEu), 0x44);
  EXPECT_EQ(m.Read8(0x1FFFFu), 0x33);
  EXPECT_EQ(m.Read8(0x10000u), 0x22);
  EXPECT_EQ(m.Read8(0x10001u), 0x11);
  EXPECT_EQ(m.Read32(FarPtr(0x1000, 0xFFFE)), 0x11223344u);
  // A linear read does not wrap at the segment.
  EXPECT_EQ(m.Read16(0x1FFFFu), 0x0033 | (m.Read8(0x20000u) << 8));
}

TEST(Memory, HighMemoryAreaAndTopWrap) {
  Memory m;
  m.Write8(FarPtr(0xFFFF, 0x0010), 0xAB);  // 100000h, first byte of the HMA
  EXPECT_EQ(m.Read8(0x100000u), 0xAB);
  EXPECT_EQ(m.Read8(0u), 0x00);
  EXPECT_EQ(FarPtr(0xFFFF, 0xFFFF).Linear(), 0x10FFEFu);
}

TEST(Memory, RomIgnoresWrites) {
  Memory m;
  m.Ram()[0xFFFF5] = '0';
  m.MapRom(0xF0000, 0x10000);
  m.Write8(FarPtr(0xF000, 0xFFF5), 'X');
  EXPECT_EQ(m.Read8(FarPtr(0xF000, 0xFFF5)), '0');
  EXPECT_EQ(m.Span(FarPtr(0xF000, 0), 16), nullptr);
}

class Recorder : public MemoryDevice {
 public:
  std::map<uint32_t, uint8_t> cells;
  uint8_t Read8(uint32_t a) override { return static_cast<uint8_t>(cells[a] ^ 0xFF); }
  void Write8(uint32_t a, uint8_t v) override { cells[a] = v; }
};

TEST(Memory, DevicePagesAndRemapping) {
  Memory m;
  Recorder dev;
  m.MapDevice(0xA0000, 0x10000, &dev);
  m.Write16(FarPtr(0xA000, 0x0010), 0x1234);
  EXPECT_EQ(dev.cells[0xA0010], 0x34);
  EXPECT_EQ(dev.cells[0xA0011], 0x12);
  EXPECT_EQ(m.Read8(FarPtr(0xA000, 0x10)), 0x34 ^ 0xFF);
  EXPECT_EQ(m.Span(FarPtr(0xA000, 0), 4), nullptr);
  m.MapRam(0xA0000, 0x10000);
  m.Write8(FarPtr(0xA000, 0x10), 7);
  EXPECT_EQ(m.Read8(FarPtr(0xA000, 0x10)), 7);
}

TEST(Memory, ValuesAcrossPageKindsSplitPerByte) {
  Memory m;
  Recorder dev;
  m.MapDevice(0xA0000, 0x1000, &dev);
  // A dword whose first two bytes are RAM (9FFFEh) and last two device memory.
  m.Write32(FarPtr(0x9FFF, 0x000E), 0xA1B2C3D4);
  EXPECT_EQ(m.Ram()[0x9FFFE], 0xD4);
  EXPECT_EQ(m.Ram()[0x9FFFF], 0xC3);
  EXPECT_EQ(dev.cells[0xA0000], 0xB2);
  EXPECT_EQ(dev.cells[0xA0001], 0xA1);
  EXPECT_EQ(m.Read32(FarPtr(0x9FFF, 0x000E)), (0x5E4Du << 16 | 0xC3D4u));
  // ROM keeps its bytes under a wide write that starts in RAM.
  m.Ram()[0xF0000] = 0x11;
  m.MapRom(0xF0000, 0x10000);
  m.Write16(FarPtr(0xEFFF, 0x000F), 0x7766);
  EXPECT_EQ(m.Read8(0xEFFFFu), 0x66);
  EXPECT_EQ(m.Read8(0xF0000u), 0x11);
  m.Write64(FarPtr(0xF000, 0x0100), ~0ull);
  EXPECT_EQ(m.Read64(FarPtr(0xF000, 0x0100)), 0u);
}

TEST(Memory, MoveHandlesOverlapBothWays) {
  Memory m;
  for (int i = 0; i < 16; ++i) m.Write8(FarPtr(0x2000, uint16_t(i)), uint8_t(i));
  m.Move(FarPtr(0x2000, 4), FarPtr(0x2000, 0), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.Read8(FarPtr(0x2000, uint16_t(4 + i))), i);
  m.Move(FarPtr(0x2000, 0), FarPtr(0x2000, 4), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.Read8(FarPtr(0x2000, uint16_t(i))), i);
  // Different segment:offset names of overlapping linear ranges.
  Recorder dev;
  m.MapDevice(0xA0000, 0x1000, &dev);
  m.Move(FarPtr(0x2000, 0x20), FarPtr(0x2001, 0x00), 4);  // same linear address
}

TEST(Memory, SpanRefusesWrapAndCrossesContiguousPages) {
  Memory m;
  EXPECT_EQ(m.Span(FarPtr(0x1000, 0xFFF0), 0x20), nullptr);
  uint8_t* s = m.Span(FarPtr(0x1000, 0x0FF0), 0x40);
  ASSERT_NE(s, nullptr);
  s[0x20] = 9;
  EXPECT_EQ(m.Read8(FarPtr(0x1000, 0x1010)), 9);
}

TEST(Memory, StringsAndDoubles) {
  Memory m;
  m.WriteString(FarPtr(0x3000, 0), "HELLO");
  EXPECT_EQ(m.ReadString(FarPtr(0x3000, 0)), "HELLO");
  EXPECT_EQ(m.ReadString(FarPtr(0x3000, 0), 3), "HEL");
  m.WriteDouble(FarPtr(0x3000, 0x10), 1.5);
  EXPECT_EQ(m.Read64(FarPtr(0x3000, 0x10)), 0x3FF8000000000000ull);
  EXPECT_EQ(m.ReadDouble(FarPtr(0x3000, 0x10)), 1.5);
}

}  // namespace
}  // namespace pc
