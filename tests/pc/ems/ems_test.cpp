// The int 67h manager: detection by device name, allocation, mapping through
// the frame, release, saved maps, reallocation and the error codes.
#include "pc/ems/ems.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/dos/dos.h"
#include "pc/int86.h"

namespace pc {
namespace {

MachineConfig Config(uint32_t emsKb) {
  MachineConfig c;
  c.virtualTime = true;
  c.emsKb = emsKb;
  return c;
}

constexpr uint16_t kFrame = 0xE000;

class EmsTest : public ::testing::Test {
 protected:
  EmsTest() : m(Config(1024)) {}  // 64 pages

  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAX(ax);
    r.SetBX(bx);
    r.SetDX(dx);
    Int86(m, 0x67, r);
    return r;
  }
  uint16_t Allocate(uint16_t pages) {
    Regs r = Call(0x4300, pages);
    EXPECT_EQ(r.AH(), 0);
    return r.DX();
  }
  uint8_t Map(uint8_t physical, uint16_t logical, uint16_t handle) {
    return Call(static_cast<uint16_t>(0x4400 | physical), logical, handle).AH();
  }
  uint8_t Peek(uint8_t physical, uint16_t off) {
    return m.Mem().Read8(FarPtr(static_cast<uint16_t>(kFrame + 0x400 * physical), off));
  }
  void Poke(uint8_t physical, uint16_t off, uint8_t v) {
    m.Mem().Write8(FarPtr(static_cast<uint16_t>(kFrame + 0x400 * physical), off), v);
  }
  uint16_t FreePages() { return Call(0x4200).BX(); }

  Machine m;
};

// The system's own test: the name at offset 0Ah of the vector's segment.
std::string NameAtVector(Machine& m) {
  FarPtr v = m.GetVector(0x67);
  std::string name;
  for (uint16_t i = 0; i < 8; ++i) name.push_back(static_cast<char>(m.Mem().Read8(FarPtr(v.seg, uint16_t(0x0A + i)))));
  return name;
}

TEST_F(EmsTest, DriverFoundByDeviceName) {
  EXPECT_EQ(NameAtVector(m), "EMMXXXX0");
  EXPECT_TRUE(m.IsHandler(m.GetVector(0x67)));
  EXPECT_EQ(Call(0x4000).AH(), 0);
  Regs r = Call(0x4600);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(r.AL(), 0x40);
  r = Call(0x4100);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(r.BX(), kFrame);
  r = Call(0x4200);
  EXPECT_EQ(r.BX(), 64);
  EXPECT_EQ(r.DX(), 64);
  // The header is in ROM: a program cannot overwrite the name.
  FarPtr v = m.GetVector(0x67);
  m.Mem().Write8(FarPtr(v.seg, 0x0A), 'X');
  EXPECT_EQ(NameAtVector(m), "EMMXXXX0");
}

TEST(EmsAbsent, SizeZeroMeansNoDriver) {
  Machine m(Config(0));
  EXPECT_EQ(m.ems(), nullptr);
  EXPECT_EQ(m.GetVector(0x67), Machine::kIretStub);
  EXPECT_NE(NameAtVector(m), "EMMXXXX0");
  Regs r;
  r.SetAX(0x4000);
  Int86(m, 0x67, r);
  EXPECT_EQ(r.AX(), 0x4000);  // nothing answered
}

TEST(EmsSize, PagesFromKilobytes) {
  for (auto [kb, pages] : {std::pair{16u, 1}, {100u, 6}, {4096u, 256}}) {
    Machine m(Config(kb));
    Regs r;
    r.SetAX(0x4200);
    Int86(m, 0x67, r);
    EXPECT_EQ(r.DX(), pages) << kb;
    EXPECT_EQ(r.BX(), pages) << kb;
  }
}

TEST_F(EmsTest, PagesShowThroughTheFrameAndKeepContents) {
  uint16_t a = Allocate(3);
  uint16_t b = Allocate(1);
  EXPECT_NE(a, b);
  EXPECT_EQ(FreePages(), 60);
  ASSERT_EQ(Map(0, 0, a), 0);
  ASSERT_EQ(Map(1, 1, a), 0);
  ASSERT_EQ(Map(2, 0, b), 0);
  Poke(0, 0x0000, 0x10);
  Poke(0, 0x3FFF, 0x1F);  // last byte of the page
  Poke(1, 0x0000, 0x11);
  Poke(2, 0x0000, 0x20);
  // A far pointer spanning the frame pages sees them back to back.
  EXPECT_EQ(m.Mem().Read16(FarPtr(kFrame, 0x3FFF)), 0x111F);

  // Remapped elsewhere, each logical page brings its contents along.
  ASSERT_EQ(Map(0, 1, a), 0);
  ASSERT_EQ(Map(3, 0, a), 0);
  EXPECT_EQ(Peek(0, 0), 0x11);
  EXPECT_EQ(Peek(3, 0), 0x10);
  EXPECT_EQ(Peek(3, 0x3FFF), 0x1F);
  EXPECT_EQ(Peek(2, 0), 0x20);
  // The same page at two physical pages is one storage.
  ASSERT_EQ(Map(1, 1, a), 0);
  Poke(1, 5, 0x55);
  EXPECT_EQ(Peek(0, 5), 0x55);
  // A fresh page reads zero.
  ASSERT_EQ(Map(2, 2, a), 0);
  EXPECT_EQ(Peek(2, 0), 0);
}

TEST_F(EmsTest, UnmappedFrameShowsWhatIsBehindIt) {
  Poke(1, 0, 0xAA);  // into the RAM behind the unmapped frame
  uint16_t h = Allocate(1);
  ASSERT_EQ(Map(1, 0, h), 0);
  EXPECT_EQ(Peek(1, 0), 0);
  Poke(1, 0, 0x77);
  ASSERT_EQ(Map(1, 0xFFFF, h), 0);
  EXPECT_EQ(Peek(1, 0), 0xAA);
  ASSERT_EQ(Map(1, 0, h), 0);
  EXPECT_EQ(Peek(1, 0), 0x77);
}

TEST_F(EmsTest, ReleaseUnmapsAndFreesTheHandle) {
  Poke(0, 0, 0xAA);
  uint16_t h = Allocate(8);
  ASSERT_EQ(Map(0, 7, h), 0);
  Poke(0, 0, 0x42);
  EXPECT_EQ(FreePages(), 56);
  EXPECT_EQ(Call(0x4500, 0, h).AH(), 0);
  EXPECT_EQ(FreePages(), 64);
  EXPECT_EQ(Peek(0, 0), 0xAA);  // the frame page no longer shows it
  EXPECT_EQ(Call(0x4C00, 0, h).AH(), 0x83);
  EXPECT_EQ(Map(0, 0, h), 0x83);
  EXPECT_EQ(Call(0x4500, 0, h).AH(), 0x83);
  // The pages go to the next owner.
  uint16_t h2 = Allocate(64);
  EXPECT_EQ(Call(0x4C00, 0, h2).BX(), 64);
  EXPECT_EQ(FreePages(), 0);
}

TEST_F(EmsTest, ErrorCodes) {
  uint16_t h = Allocate(2);
  struct Case {
    const char* what;
    uint16_t ax, bx, dx;
    uint8_t ah;
  };
  const Case cases[] = {
      {"zero pages for 43h", 0x4300, 0, 0, 0x89},
      {"more than total", 0x4300, 65, 0, 0x87},
      {"more than free", 0x4300, 63, 0, 0x88},
      {"map with a bad handle", 0x4400, 0, 77, 0x83},
      {"map a logical page beyond the handle", 0x4400, 2, h, 0x8A},
      {"map at physical page 4", 0x4404, 0, h, 0x8B},
      {"pages of a bad handle", 0x4C00, 0, 200, 0x83},
      {"release a bad handle", 0x4500, 0, 300, 0x83},
      {"unknown function", 0x6100, 0, 0, 0x84},
      {"unknown subfunction", 0x4E07, 0, 0, 0x8F},
      {"restore without a save", 0x4800, 0, h, 0x8E},
      {"reallocate beyond total", 0x5100, 65, h, 0x87},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.ax, c.bx, c.dx).AH(), c.ah) << c.what;
  }
  EXPECT_EQ(FreePages(), 62);  // no failed call took pages
  EXPECT_EQ(Call(0x4700, 0, h).AH(), 0);
  EXPECT_EQ(Call(0x4700, 0, h).AH(), 0x8D);  // saved twice
  EXPECT_EQ(Call(0x4500, 0, h).AH(), 0x86);  // release while a map is saved
  EXPECT_EQ(Call(0x4800, 0, h).AH(), 0);
  EXPECT_EQ(Call(0x4500, 0, h).AH(), 0);
}

TEST_F(EmsTest, OutOfHandles) {
  // Handle 0 belongs to the system; 254 more can be opened (0 pages: 5Ah).
  for (int i = 0; i < 254; ++i) ASSERT_EQ(Call(0x5A00, 0).AH(), 0) << i;
  EXPECT_EQ(Call(0x4B00).BX(), 255);
  EXPECT_EQ(Call(0x5A00, 0).AH(), 0x85);
  EXPECT_EQ(Call(0x4300, 1).AH(), 0x85);
  EXPECT_EQ(FreePages(), 64);
  EXPECT_EQ(Call(0x4500, 0, 100).AH(), 0);
  Regs r = Call(0x4300, 1);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(r.DX(), 100);  // the freed number comes back
}

TEST_F(EmsTest, SaveAndRestoreMap) {
  uint16_t a = Allocate(2);
  uint16_t b = Allocate(2);
  ASSERT_EQ(Map(0, 0, a), 0);
  ASSERT_EQ(Map(1, 1, b), 0);
  Poke(0, 0, 0xA0);
  Poke(1, 0, 0xB1);
  ASSERT_EQ(Call(0x4700, 0, a).AH(), 0);
  // A "driver" maps its own pages, then puts the caller's map back.
  ASSERT_EQ(Map(0, 1, a), 0);
  ASSERT_EQ(Map(1, 0xFFFF, b), 0);
  ASSERT_EQ(Map(2, 0, b), 0);
  Poke(0, 0, 0xA1);
  ASSERT_EQ(Call(0x4800, 0, a).AH(), 0);
  EXPECT_EQ(Peek(0, 0), 0xA0);
  EXPECT_EQ(Peek(1, 0), 0xB1);
  ASSERT_EQ(Map(3, 1, a), 0);
  EXPECT_EQ(Peek(3, 0), 0xA1);
}

TEST_F(EmsTest, ReallocateKeepsContentsAndUnmapsCutPages) {
  uint16_t h = Allocate(1);
  ASSERT_EQ(Map(0, 0, h), 0);
  Poke(0, 9, 0x99);
  Regs r = Call(0x5100, 4, h);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(r.BX(), 4);
  EXPECT_EQ(FreePages(), 60);
  EXPECT_EQ(Peek(0, 9), 0x99);
  ASSERT_EQ(Map(3, 3, h), 0);
  Poke(3, 0, 0x33);
  r = Call(0x5100, 100, h);
  EXPECT_EQ(r.AH(), 0x87);
  Allocate(10);
  r = Call(0x5100, 60, h);  // 56 more pages, 50 free
  EXPECT_EQ(r.AH(), 0x88);
  EXPECT_EQ(r.BX(), 4);  // unchanged
  r = Call(0x5100, 1, h);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(FreePages(), 53);
  EXPECT_EQ(Map(3, 3, h), 0x8A);
  EXPECT_EQ(Peek(3, 0), 0);  // the cut page left the frame (RAM behind it)
  EXPECT_EQ(Peek(0, 9), 0x99);
  r = Call(0x5100, 0, h);  // 0 pages: the handle stays open
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(Call(0x4C00, 0, h).AH(), 0);
  EXPECT_EQ(Call(0x4C00, 0, h).BX(), 0);
}

TEST_F(EmsTest, HandleListAndCount) {
  uint16_t a = Allocate(1);
  uint16_t b = Allocate(8);
  EXPECT_EQ(Call(0x4B00).BX(), 3);  // with the system handle
  Regs r;
  r.SetAX(0x4D00);
  r.es = 0x3000;
  r.SetDI(0x0100);
  Int86(m, 0x67, r);
  EXPECT_EQ(r.AH(), 0);
  ASSERT_EQ(r.BX(), 3);
  auto word = [&](uint16_t i) { return m.Mem().Read16(FarPtr(0x3000, uint16_t(0x100 + 2 * i))); };
  EXPECT_EQ(word(0), 0);
  EXPECT_EQ(word(1), 0);
  EXPECT_EQ(word(2), a);
  EXPECT_EQ(word(3), 1);
  EXPECT_EQ(word(4), b);
  EXPECT_EQ(word(5), 8);
}

TEST_F(EmsTest, MapMultipleBySegment) {
  uint16_t h = Allocate(4);
  FarPtr list(0x3000, 0);
  const uint16_t pairs[][2] = {{2, 0xE400}, {3, 0xEC00}};
  for (uint16_t i = 0; i < 2; ++i) {
    m.Mem().Write16(list + uint32_t(4 * i), pairs[i][0]);
    m.Mem().Write16(list + uint32_t(4 * i + 2), pairs[i][1]);
  }
  ASSERT_EQ(Map(0, 2, h), 0);
  Poke(0, 0, 0x22);
  ASSERT_EQ(Map(0, 3, h), 0);
  Poke(0, 0, 0x33);
  Regs r;
  r.SetAX(0x5001);
  r.SetCX(2);
  r.SetDX(h);
  r.ds = list.seg;
  r.SetSI(list.off);
  Int86(m, 0x67, r);
  EXPECT_EQ(r.AH(), 0);
  EXPECT_EQ(Peek(1, 0), 0x22);
  EXPECT_EQ(Peek(3, 0), 0x33);
  m.Mem().Write16(list + 2, 0xE100);  // not a frame page
  r.SetAX(0x5001);
  r.SetCX(1);
  Int86(m, 0x67, r);
  EXPECT_EQ(r.AH(), 0x8B);
}

// Pages belong to the machine: a program can leave them for a later one.
TEST_F(EmsTest, HandlesOutliveTheProgramThatOpenedThem) {
  uint16_t handle = 0;
  m.dos().RunProgram("C:\\FIRST.EXE", "", [&](Machine&) {
    handle = Allocate(2);
    EXPECT_EQ(Map(0, 1, handle), 0);
    Poke(0, 0, 0x5A);
    return 0;
  });
  EXPECT_EQ(FreePages(), 62);
  int seen = -1;
  m.dos().RunProgram("C:\\SECOND.EXE", "", [&](Machine&) {
    EXPECT_EQ(Map(3, 1, handle), 0);
    seen = Peek(3, 0);
    EXPECT_EQ(Call(0x4500, 0, handle).AH(), 0);
    return 0;
  });
  EXPECT_EQ(seen, 0x5A);
  EXPECT_EQ(FreePages(), 64);
}

}  // namespace
}  // namespace pc
