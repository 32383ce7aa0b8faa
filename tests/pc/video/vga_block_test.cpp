// Block transfers through the EGA/VGA window (as a screen save and restore
// make them) leave planes, latches and change count exactly as the CPU's
// byte-by-byte accesses do, in every addressing and write mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "tests/pc/video/vga_board.h"

namespace pc {
namespace {

// Distinct bytes in each plane over the first 8 KB of plane addresses.
void Pattern(Board& b) {
  b.FillPlanes(0x2000, [](uint32_t a, uint8_t p) { return static_cast<uint8_t>(a * 3 + (a >> 7) + p * 0x45); });
}

void ExpectSamePlanes(const Board& a, const Board& b) {
  for (uint32_t pa = 0; pa < 0x10000; ++pa)
    if (a.vga->PlaneWord(pa) != b.vga->PlaneWord(pa)) {
      ADD_FAILURE() << "plane address " << std::hex << pa << ": " << a.vga->PlaneWord(pa) << " vs "
                    << b.vga->PlaneWord(pa);
      return;
    }
  EXPECT_EQ(a.vga->ChangeCount(), b.vga->ChangeCount());
}

TEST(VgaBlock, BlockAccessMatchesByteAccess) {
  struct Case {
    const char* name;
    uint16_t seg;
    std::function<void(Board&)> setUp;
  };
  const Case cases[] = {
      {"text mode 3", 0xB800, [](Board& b) { b.SetMode(0x83); }},
      {"text, map mask plane 1 only", 0xB800, [](Board& b) { b.SetMode(0x83); b.Out(0x3C4, 0x02, 0x02); }},
      {"planar 12h", 0xA000, [](Board& b) { b.SetMode(0x92); b.Out(0x3C4, 0x02, 0x0B); }},
      {"planar, write mode 2 with bit mask and XOR", 0xA000,
       [](Board& b) { b.SetMode(0x92); b.Out(0x3CE, 0x05, 0x02); b.Out(0x3CE, 0x08, 0x3C); b.Out(0x3CE, 0x03, 0x18); }},
      {"planar, read mode 1 and write mode 1", 0xA000,
       [](Board& b) { b.SetMode(0x92); b.Out(0x3CE, 0x05, 0x09); b.Out(0x3CE, 0x02, 0x05); b.Out(0x3CE, 0x07, 0x0F); }},
      {"chain 4 (13h)", 0xA000, [](Board& b) { b.SetMode(0x93); }},
      {"CGA layout (04h)", 0xB800, [](Board& b) { b.SetMode(0x84); }},
      {"odd/even reads from plane 2/3", 0xB800, [](Board& b) { b.SetMode(0x83); b.Out(0x3CE, 0x04, 0x02); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board block, bytes;
    ASSERT_NE(block.vga, nullptr);
    Pattern(block);
    Pattern(bytes);
    c.setUp(block);
    c.setUp(bytes);
    std::vector<uint8_t> src(0x1234);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13 + (i >> 5));

    // Reads: the same bytes and the same latches (write mode 1 then copies them).
    std::vector<uint8_t> got(src.size()), want(src.size());
    block.m->Mem().ReadBlock(FarPtr(c.seg, 0x0101), got.data(), got.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = bytes.m->Mem().Read8(FarPtr(c.seg, uint16_t(0x0101 + i)));
    EXPECT_EQ(got, want);
    // Writes, from a host buffer and as a move from RAM above and below.
    block.m->Mem().WriteBlock(FarPtr(c.seg, 0x0033), src.data(), src.size());
    for (size_t i = 0; i < src.size(); ++i) bytes.m->Mem().Write8(FarPtr(c.seg, uint16_t(0x0033 + i)), src[i]);
    for (Board* b : {&block, &bytes}) b->m->Mem().WriteBlock(FarPtr(0x3000, 0), src.data(), src.size());
    block.m->Mem().Move(FarPtr(c.seg, 0x0801), FarPtr(0x3000, 0), 0x0900);
    for (size_t i = 0x0900; i-- > 0;)
      bytes.m->Mem().Write8(FarPtr(c.seg, uint16_t(0x0801 + i)), bytes.m->Mem().Read8(FarPtr(0x3000, uint16_t(i))));
    block.m->Mem().Move(FarPtr(0xD000, 0), FarPtr(c.seg, 0x0402), 0x0700);
    for (size_t i = 0x0700; i-- > 0;)
      bytes.m->Mem().Write8(FarPtr(0xD000, uint16_t(i)), bytes.m->Mem().Read8(FarPtr(c.seg, uint16_t(0x0402 + i))));
    for (uint32_t i = 0; i < 0x0700; i += 0x61) EXPECT_EQ(block.m->Mem().Read8(0xD0000 + i), bytes.m->Mem().Read8(0xD0000 + i));
    // The latches last loaded (by the descending move: from offset 0402h) show
    // in one more write-mode-1 write.
    for (Board* b : {&block, &bytes}) {
      b->Out(0x3CE, 0x05, 0x01);
      b->Out(0x3C4, 0x02, 0x0F);
      b->m->Mem().Write8(FarPtr(c.seg, 0x1F00), 0);
    }
    ExpectSamePlanes(block, bytes);
  }
}

TEST(VgaBlock, TextWritesFollowTheMapMask) {
  // Odd/even: an even address writes plane 0, an odd one plane 1 of the even
  // plane address; planes the map mask leaves out keep their bytes.
  Board b;
  ASSERT_NE(b.vga, nullptr);
  Pattern(b);
  b.SetMode(0x83);
  const uint32_t before = b.vga->PlaneWord(0x0040);
  const uint8_t cell[2] = {'X', 0x4E};
  b.Out(0x3C4, 0x02, 0x02);  // plane 1 only: the character is not stored
  b.m->Mem().WriteBlock(FarPtr(0xB800, 0x0040), cell, 2);
  EXPECT_EQ(b.vga->PlaneWord(0x0040), (before & 0xFFFF00FFu) | 0x4E00u);
  b.Out(0x3C4, 0x02, 0x0F);  // plane 2 and 3 take the writes too, in pairs
  b.m->Mem().Write16(FarPtr(0xB800, 0x0040), 0x1F41);
  EXPECT_EQ(b.vga->PlaneWord(0x0040), 0x1F411F41u);
}

}  // namespace
}  // namespace pc
