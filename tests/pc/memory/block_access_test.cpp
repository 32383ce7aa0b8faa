// Block reads, writes and moves that meet device pages: the device sees the
// same accesses, in the same order, as the byte-by-byte copy would make.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/memory/memory.h"

namespace pc {
namespace {

// Logs every access (kind and address); reads answer a function of the address.
class AccessLog : public MemoryDevice {
 public:
  std::vector<std::pair<char, uint32_t>> log;
  std::vector<uint8_t> written;
  uint8_t Read8(uint32_t a) override {
    log.emplace_back('r', a);
    return static_cast<uint8_t>(a * 7 + 3);
  }
  void Write8(uint32_t a, uint8_t v) override {
    log.emplace_back('w', a);
    written.push_back(v);
  }
};

std::vector<std::pair<char, uint32_t>> Accesses(char kind, uint32_t first, uint32_t n, bool descending) {
  std::vector<std::pair<char, uint32_t>> v;
  for (uint32_t i = 0; i < n; ++i) v.emplace_back(kind, descending ? first + n - 1 - i : first + i);
  return v;
}

TEST(BlockAccess, MovesBetweenRamAndADeviceKeepTheByteOrder) {
  Memory m;
  AccessLog dev;
  m.MapDevice(0xB8000, 0x8000, &dev);
  // Device to RAM above it: descending, as the overlap-safe byte loop goes.
  // 0x1100 bytes cross a page boundary of the device window.
  m.Move(FarPtr(0xC000, 0), FarPtr(0xB800, 0x0F80), 0x1100);
  EXPECT_EQ(dev.log, Accesses('r', 0xB8F80, 0x1100, true));
  for (uint32_t i = 0; i < 0x1100; i += 0x111) EXPECT_EQ(m.Read8(0xC0000 + i), uint8_t((0xB8F80 + i) * 7 + 3));
  // RAM below the device into it: descending again (destination is higher).
  dev.log.clear();
  for (uint32_t i = 0; i < 300; ++i) m.Write8(0x5000 + i, uint8_t(i ^ 0x5A));
  m.Move(FarPtr(0xB800, 0x10), FarPtr(0x0500, 0), 300);
  EXPECT_EQ(dev.log, Accesses('w', 0xB8010, 300, true));
  ASSERT_EQ(dev.written.size(), 300u);
  for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(dev.written[i], uint8_t((299 - i) ^ 0x5A));
  // Device to RAM below it: ascending.
  dev.log.clear();
  m.Move(FarPtr(0x0600, 0), FarPtr(0xB800, 0x20), 64);
  EXPECT_EQ(dev.log, Accesses('r', 0xB8020, 64, false));
  // ROM (readable only) into RAM takes the plain copy.
  m.Ram()[0xF0010] = 0xAB;
  m.MapRom(0xF0000, 0x10000);
  m.Move(FarPtr(0x0700, 0), FarPtr(0xF000, 0x10), 1);
  EXPECT_EQ(m.Read8(0x7000u), 0xAB);
}

TEST(BlockAccess, BlocksUseTheDeviceRangeOnlyWithoutSegmentWrap) {
  Memory m;
  AccessLog dev;
  m.MapDevice(0xA0000, 0x20000, &dev);
  uint8_t buf[16] = {};
  m.ReadBlock(FarPtr(0xA000, 0x100), buf, 16);
  EXPECT_EQ(dev.log, Accesses('r', 0xA0100, 16, false));
  EXPECT_EQ(buf[15], uint8_t(0xA010F * 7 + 3));
  // Offsets wrap inside the segment: FFFEh, FFFFh, then 0 and 1.
  dev.log.clear();
  m.ReadBlock(FarPtr(0xA000, 0xFFFE), buf, 4);
  const std::vector<std::pair<char, uint32_t>> wrapped{{'r', 0xAFFFE}, {'r', 0xAFFFF}, {'r', 0xA0000}, {'r', 0xA0001}};
  EXPECT_EQ(dev.log, wrapped);
  dev.log.clear();
  const uint8_t text[3] = {'a', 'b', 'c'};
  m.WriteBlock(FarPtr(0xB000, 0xFFFF), text, 3);
  const std::vector<std::pair<char, uint32_t>> wrappedWrites{{'w', 0xBFFFF}, {'w', 0xB0000}, {'w', 0xB0001}};
  EXPECT_EQ(dev.log, wrappedWrites);
  // A block half in RAM and half in the device goes byte by byte, in order.
  dev.log.clear();
  m.WriteBlock(FarPtr(0x9FFF, 0x000E), text, 3);
  EXPECT_EQ(m.Ram()[0x9FFFE], 'a');
  EXPECT_EQ(m.Ram()[0x9FFFF], 'b');
  EXPECT_EQ(dev.log, Accesses('w', 0xA0000, 1, false));
  // Plain RAM blocks, and ROM that ignores a block write.
  m.WriteBlock(FarPtr(0x1000, 0x0FFE), text, 3);
  m.ReadBlock(FarPtr(0x1000, 0x0FFE), buf, 3);
  EXPECT_EQ(buf[2], 'c');
  m.MapRom(0xF0000, 0x10000);
  m.WriteBlock(FarPtr(0xF000, 0), text, 3);
  EXPECT_EQ(m.Read8(0xF0000u), 0);
}

}  // namespace
}  // namespace pc
