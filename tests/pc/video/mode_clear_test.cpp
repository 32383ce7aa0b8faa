// A mode set's clearing of video memory leaves the planes exactly as the CPU's
// own byte writes of blanks over the mode's window would, on the VGA and on an
// EGA with 16 KB planes (where window addresses share plane addresses).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "tests/pc/video/vga_board.h"

namespace pc {
namespace {

// Every plane byte given a value of its own, written plane by plane in 12h.
void FillPattern(Board& b) {
  b.FillPlanes(0x10000, [](uint32_t a, uint8_t p) { return static_cast<uint8_t>(a * 5 + (a >> 8) + p * 0x3B); });
}

TEST(ModeClear, MatchesTheBytewiseWritesOfBlanks) {
  struct Case {
    AdapterKind kind;
    uint16_t egaKb;
    uint8_t mode;
    uint16_t windowSeg;
    uint32_t bytes;
    bool text;
  };
  const Case cases[] = {
      {AdapterKind::kVga, 256, 0x03, 0xB800, 0x8000, true},  {AdapterKind::kVga, 256, 0x12, 0xA000, 0x10000, false},
      {AdapterKind::kVga, 256, 0x13, 0xA000, 0x10000, false}, {AdapterKind::kVga, 256, 0x0D, 0xA000, 0x10000, false},
      {AdapterKind::kVga, 256, 0x04, 0xB800, 0x4000, false},
      {AdapterKind::kEga, 64, 0x03, 0xB800, 0x8000, true},    {AdapterKind::kEga, 64, 0x0E, 0xA000, 0x10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode) << " EGA " << (c.kind == AdapterKind::kEga));
    Board cleared(c.kind, c.egaKb);
    Board written(c.kind, c.egaKb);
    ASSERT_NE(cleared.vga, nullptr);
    FillPattern(cleared);
    FillPattern(written);
    cleared.SetMode(c.mode);
    // The same mode kept, then the blanks written one byte at a time.
    written.SetMode(static_cast<uint8_t>(c.mode | 0x80));
    for (uint32_t a = 0; a < c.bytes; ++a) {
      const uint8_t blank = c.text ? ((a & 1) ? 0x07 : 0x20) : 0x00;
      written.m->Mem().Write8(FarPtr(c.windowSeg, static_cast<uint16_t>(a)), blank);
    }
    ExpectSamePlanes(cleared, written, 0x10000);
  }
}

}  // namespace
}  // namespace pc
