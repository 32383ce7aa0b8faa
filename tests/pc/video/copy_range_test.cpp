// A move within video memory (a scroll) leaves the planes exactly as the
// CPU's own byte reads and writes would, in the text modes' fast loop and in
// the register states that take the general one.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "tests/pc/video/vga_board.h"

namespace pc {
namespace {

TEST(CopyRange, MatchesTheBytewiseCopy) {
  struct Setup {
    const char* what;
    uint8_t mode;
    uint16_t seg;
    uint8_t mapMask;    // sequencer register 2
    uint8_t readMap;    // graphics controller register 4
    uint8_t gcMode;     // graphics controller register 5 (0xFF: the mode's own)
  };
  const Setup setups[] = {
      {"text", 0x03, 0xB800, 0x03, 0x00, 0xFF},
      {"text, font plane enabled", 0x03, 0xB800, 0x07, 0x00, 0xFF},
      {"text, planes 2 and 3 read", 0x03, 0xB800, 0x03, 0x02, 0xFF},
      {"text, write mode 1", 0x03, 0xB800, 0x03, 0x00, 0x11},
      {"planar graphics", 0x12, 0xA000, 0x0F, 0x01, 0xFF},
      {"chain 4", 0x13, 0xA000, 0x0F, 0x00, 0xFF},
  };
  struct Range {
    uint16_t to, from, bytes;
  };
  const Range ranges[] = {
      {0, 160, 3840},    // a scroll by one row
      {160, 0, 3840},    // the other way: overlapping, done from the top down
      {1, 6, 301},       // odd start and length
      {7, 2, 301},
      {7990, 0, 200},    // disjoint, far apart
      {100, 100, 64},    // onto itself
      {2, 0, 300},       // one cell apart
      {0, 2, 300},
  };
  for (const Setup& s : setups) {
    for (const Range& r : ranges) {
      SCOPED_TRACE(testing::Message() << s.what << " to " << r.to << " from " << r.from << " bytes " << r.bytes);
      Board moved;
      Board bytewise;
      for (Board* b : {&moved, &bytewise}) {
        b->FillPlanes(0x2000, [](uint32_t a, uint8_t p) { return static_cast<uint8_t>(a * 7 + (a >> 9) + p * 0x51); });
        b->SetMode(static_cast<uint8_t>(s.mode | 0x80));
        b->Out(0x3C4, 0x02, s.mapMask);
        b->Out(0x3CE, 0x04, s.readMap);
        if (s.gcMode != 0xFF) b->Out(0x3CE, 0x05, s.gcMode);
      }
      moved.m->Mem().Move(FarPtr(s.seg, r.to), FarPtr(s.seg, r.from), r.bytes);
      Memory& mem = bytewise.m->Mem();
      const auto copy = [&](uint16_t i) {
        mem.Write8(FarPtr(s.seg, static_cast<uint16_t>(r.to + i)), mem.Read8(FarPtr(s.seg, static_cast<uint16_t>(r.from + i))));
      };
      if (r.to > r.from) {
        for (uint16_t i = r.bytes; i-- > 0;) copy(i);
      } else {
        for (uint16_t i = 0; i < r.bytes; ++i) copy(i);
      }
      ExpectSamePlanes(moved, bytewise, 0x2000);
      // The latches hold the last byte read's planes either way.
      moved.Out(0x3CE, 0x05, 0x01);
      bytewise.Out(0x3CE, 0x05, 0x01);
      moved.m->Mem().Write8(FarPtr(s.seg, 0x1FFC), 0);
      bytewise.m->Mem().Write8(FarPtr(s.seg, 0x1FFC), 0);
      for (int p = 0; p < 4; ++p) EXPECT_EQ(moved.vga->Plane(p, 0x1FFC), bytewise.vga->Plane(p, 0x1FFC)) << p;
    }
  }
}

}  // namespace
}  // namespace pc
