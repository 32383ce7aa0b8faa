// The adapters as hardware: CRT controller read-back and status ports as the
// system's adapter detection probes them, the memory windows, what Text()
// shows and when ChangeCount() moves.
#include <gtest/gtest.h>

#include <memory>

#include "pc/machine.h"
#include "pc/video/adapter.h"

namespace pc {
namespace {

// Builds the settings that the tests below share: virtual time, no mouse, no expanded memory and a
// zero start clock, so that cases differ only in adapter and display. Each test makes its own
// Machine from this and drives it as a program would, through I/O ports, INT 10h and far memory.
// The results are then read back the same way or through Text() and ChangeCount(). A new Machine
// for each adapter keeps register changes in one case from reaching the next.
MachineConfig Config(AdapterKind adapter, bool monoDisplay = false) {
  MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.mouse = false;
  cfg.emsKb = 0;
  cfg.adapter = adapter;
  cfg.monoDisplay = monoDisplay;
  cfg.clockStart = 0;
  return cfg;
}

// The probe of the system's detection: 1Fh into register 0Eh must read back.
bool CrtcAnswers(Machine& m, uint16_t port) {
  IoBus& io = m.Io();
  io.Out8(port, 0x0E);
  // Register 0Eh is the high byte of the cursor address, so the old value is kept and put back
  // below; otherwise the probe would move the cursor.
  const uint8_t old = io.In8(uint16_t(port + 1));
  io.Out8(uint16_t(port + 1), 0x1F);
  const bool present = io.In8(uint16_t(port + 1)) == 0x1F;
  io.Out8(uint16_t(port + 1), old);
  return present;
}

// Compares bit 7 of port 3BAh with its first reading and stops at the first difference. False
// means that up to 65536 further reads showed no change, so a still bit costs the whole loop.
bool StatusBit7Moves(Machine& m) {
  const uint8_t first = m.Io().In8(0x3BA) & 0x80;
  for (int i = 0; i < 65536; ++i)
    if ((m.Io().In8(0x3BA) & 0x80) != first) return true;
  return false;
}

// The system's detection as it reads the machine: 0 MDA, 1 Hercules, 2 CGA,
// 3 EGA/VGA, with the text segment.
std::pair<int, uint16_t> DetectAdapter(Machine& m) {
  Regs r;
  r.SetAH(0x12);
  r.SetBL(0x10);
  m.Int(0x10, r);
  // BL=10h asks the EGA/VGA BIOS for its configuration. A BIOS without that call leaves BL as it
  // was, which sends detection on to the CRTC probes.
  if (r.BL() != 0x10) {
    // CL holds the adapter's switch settings. Halving drops the lowest switch, and taking 3 from
    // values above 3 folds the two halves of the table together: CL=09h gives 4, then 1 (colour),
    // while CL=0Bh gives 5, then 2 (monochrome).
    unsigned s = r.CL() >> 1;
    if (s > 3) s -= 3;
    if (s == 0) return {2, 0xB800};
    if (s >= 2) return {3, 0xB000};
    // 0040:0049 holds the current BIOS video mode. Mode 7 here means that the active display is
    // monochrome, so control falls through to the probe at 3B4h.
    if (m.Mem().Read8(0x449) != 7) return {3, 0xB800};
  } else if (CrtcAnswers(m, 0x3D4)) {
    return {2, 0xB800};
  }
  // An MDA and a Hercules card both answer here, and only the moving status bit tells them apart.
  if (CrtcAnswers(m, 0x3B4)) return {StatusBit7Moves(m) ? 1 : 0, 0xB000};
  return {-1, 0};
}

TEST(Adapter, DetectionFindsEachAdapter) {
  struct Case {
    AdapterKind kind;
    bool mono;
    int adapter;
    uint16_t segment;
  };
  constexpr Case kCases[] = {
      {AdapterKind::kVga, false, 3, 0xB800}, {AdapterKind::kVga, true, 3, 0xB000},
      {AdapterKind::kEga, false, 3, 0xB800}, {AdapterKind::kEga, true, 3, 0xB000},
      {AdapterKind::kCga, false, 2, 0xB800}, {AdapterKind::kMda, false, 0, 0xB000},
      {AdapterKind::kHercules, false, 1, 0xB000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << (c.mono ? " mono" : ""));
    Machine m(Config(c.kind, c.mono));
    EXPECT_EQ(DetectAdapter(m), std::make_pair(c.adapter, c.segment));
  }
}

TEST(Adapter, CrtcRegistersReadBackOnlyAtTheAdaptersPorts) {
  struct Case {
    AdapterKind kind;
    bool colour, mono;
  };
  constexpr Case kCases[] = {{AdapterKind::kVga, true, false},
                             {AdapterKind::kEga, true, false},
                             {AdapterKind::kCga, true, false},
                             {AdapterKind::kMda, false, true},
                             {AdapterKind::kHercules, false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.kind));
    Machine m(Config(c.kind));
    EXPECT_EQ(CrtcAnswers(m, 0x3D4), c.colour);
    EXPECT_EQ(CrtcAnswers(m, 0x3B4), c.mono);
    const uint16_t port = c.colour ? 0x3D4 : 0x3B4;
    // (Registers 0-7 of an EGA/VGA are write-protected by register 11h.)
    for (uint8_t reg : {uint8_t(0x0A), uint8_t(0x0C), uint8_t(0x0E), uint8_t(0x0F)}) {
      m.Io().Out8(port, reg);
      m.Io().Out8(uint16_t(port + 1), uint8_t(reg ^ 0x5A));
    }
    // Reading starts only after all four registers are written. The XOR gives each a value of its
    // own (50h, 56h, 54h, 55h), so registers sharing one store would fail.
    for (uint8_t reg : {uint8_t(0x0A), uint8_t(0x0C), uint8_t(0x0E), uint8_t(0x0F)}) {
      m.Io().Out8(port, reg);
      EXPECT_EQ(m.Io().In8(uint16_t(port + 1)), uint8_t(reg ^ 0x5A));
    }
  }
}

TEST(Adapter, VgaRegister11hProtectsTheTimingRegisters) {
  Machine m(Config(AdapterKind::kVga));
  IoBus& io = m.Io();
  // The index is selected again for every access, since reg and set share the one index register
  // at 3D4h.
  auto reg = [&](uint8_t i) { io.Out8(0x3D4, i); return io.In8(0x3D5); };
  auto set = [&](uint8_t i, uint8_t v) { io.Out8(0x3D4, i); io.Out8(0x3D5, v); };
  const uint8_t cols = reg(0x01);
  // Register 01h holds the displayed columns less one: 4Fh is 79, for 80 columns, and the 27h
  // written below is 39, for 40.
  EXPECT_EQ(cols, 0x4F);
  set(0x01, 0x27);
  // Bit 7 of register 11h is still set after the mode set, so the write of 27h was dropped.
  // Clearing that bit lets the same write through.
  EXPECT_EQ(reg(0x01), cols);
  set(0x11, uint8_t(reg(0x11) & 0x7F));
  set(0x01, 0x27);
  EXPECT_EQ(reg(0x01), 0x27);
  EXPECT_EQ(m.video().Text().cols, 40);
}

TEST(Adapter, StatusPortsMoveSoRetraceWaitsEnd) {
  for (AdapterKind k : {AdapterKind::kVga, AdapterKind::kCga}) {
    Machine m(Config(k));
    int changes0 = 0, changes3 = 0;
    uint8_t last = m.Io().In8(0x3DA);
    for (int i = 0; i < 1000; ++i) {
      const uint8_t v = m.Io().In8(0x3DA);
      // XOR with the previous reading counts edges in both directions. Bit 0 follows the display
      // enable signal and bit 3 the vertical retrace.
      changes0 += ((v ^ last) & 0x01) != 0;
      changes3 += ((v ^ last) & 0x08) != 0;
      last = v;
    }
    // The limits are loose lower bounds, so the test asks for movement and not for exact timing.
    EXPECT_GT(changes0, 100);
    EXPECT_GT(changes3, 10);
  }
  // Bit 7 of 3BAh: vertical sync on the Hercules card, nothing on the MDA.
  Machine herc(Config(AdapterKind::kHercules));
  EXPECT_TRUE(StatusBit7Moves(herc));
  Machine mda(Config(AdapterKind::kMda));
  EXPECT_FALSE(StatusBit7Moves(mda));
}

TEST(Adapter, CrtcCursorRegistersFollowTheBiosCursor) {
  Machine m(Config(AdapterKind::kVga));
  Regs r;
  r.SetAH(0x02);
  r.SetBH(0);
  r.SetDX(0x0A14);  // row 10, column 20
  m.Int(0x10, r);
  m.Io().Out8(0x3D4, 0x0E);
  const uint8_t hi = m.Io().In8(0x3D5);
  m.Io().Out8(0x3D4, 0x0F);
  const uint8_t lo = m.Io().In8(0x3D5);
  // The cursor address counts cells, not bytes: 10 * 80 + 20 = 820 = 0334h, so register 0Eh reads
  // 03h and 0Fh reads 34h.
  EXPECT_EQ((hi << 8) | lo, 10 * 80 + 20);
  // And the displayed cursor follows registers written directly.
  m.Io().Out8(0x3D4, 0x0F);
  m.Io().Out8(0x3D5, 5);
  m.Io().Out8(0x3D4, 0x0E);
  m.Io().Out8(0x3D5, 0);
  TextSnapshot t = m.video().Text();
  EXPECT_EQ(t.cursorRow, 0);
  EXPECT_EQ(t.cursorCol, 5);
}

TEST(Adapter, TextShowsVideoMemoryAndChangeCountMoves) {
  struct Case {
    AdapterKind kind;
    uint16_t seg;
    bool mono;
  };
  constexpr Case kCases[] = {{AdapterKind::kVga, 0xB800, false},
                             {AdapterKind::kEga, 0xB800, false},
                             {AdapterKind::kCga, 0xB800, false},
                             {AdapterKind::kMda, 0xB000, true},
                             {AdapterKind::kHercules, 0xB000, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.kind));
    Machine m(Config(c.kind));
    VideoAdapter& v = m.video();
    uint64_t count = v.ChangeCount();
    // Row 3, column 7 is cell 247, at byte offset 494. The low byte 41h is the character and the
    // high byte 1Fh the attribute.
    m.Mem().Write16(FarPtr(c.seg, 2 * (80 * 3 + 7)), 0x1F41);
    EXPECT_GT(v.ChangeCount(), count);
    TextSnapshot t = v.Text();
    EXPECT_EQ(t.cols, 80);
    EXPECT_EQ(t.rows, 25);
    EXPECT_EQ(t.mono, c.mono);
    ASSERT_EQ(t.cells.size(), 80u * 25u);
    EXPECT_EQ(t.cells[80 * 3 + 7], 0x1F41);
    EXPECT_EQ(m.Mem().Read16(FarPtr(c.seg, 2 * (80 * 3 + 7))), 0x1F41);
    // The count is taken afresh so that the cursor move alone has to raise it.
    count = v.ChangeCount();
    Regs r;
    r.SetAH(0x02);
    r.SetDX(0x0101);
    m.Int(0x10, r);
    EXPECT_GT(v.ChangeCount(), count);
    // Memory the adapter does not decode reads as an open bus.
    const uint16_t other = c.seg == 0xB800 ? 0xB000 : 0xB800;
    // The write must be lost as well: FFh comes back, not the 42h just written.
    m.Mem().Write8(FarPtr(other, 0x10), 0x42);
    EXPECT_EQ(m.Mem().Read8(FarPtr(other, 0x10)), 0xFF);
  }
}

TEST(Adapter, MemoryWindowsRepeatWhereTheCardDecodesFewerAddressLines) {
  Machine cga(Config(AdapterKind::kCga));
  cga.Mem().Write8(FarPtr(0xB800, 0x0123), 0x77);
  // BC00:0123 lies 4000h above B800:0123, exactly one 16 KB window further on.
  EXPECT_EQ(cga.Mem().Read8(FarPtr(0xBC00, 0x0123)), 0x77);  // 16 KB repeated
  Machine mda(Config(AdapterKind::kMda));
  mda.Mem().Write8(FarPtr(0xB000, 0x0123), 0x66);
  EXPECT_EQ(mda.Mem().Read8(FarPtr(0xB100, 0x0123)), 0x66);  // 4 KB repeated
  Machine herc(Config(AdapterKind::kHercules));
  herc.Mem().Write8(FarPtr(0xB000, 0x1123), 0x55);
  // B100:0123 and B000:1123 are the same linear address, B1123h. The next check, 1000h lower, is
  // the one that shows the absence of a 4 KB repeat.
  EXPECT_EQ(herc.Mem().Read8(FarPtr(0xB100, 0x0123)), 0x55);  // 64 KB, no repeat
  EXPECT_NE(herc.Mem().Read8(FarPtr(0xB000, 0x0123)), 0x55);
  herc.Mem().Write8(FarPtr(0xB800, 0x0000), 0x44);  // page 1 needs the full switch
  EXPECT_EQ(herc.Mem().Read8(FarPtr(0xB800, 0x0000)), 0xFF);
  herc.Io().Out8(0x3BF, 0x03);
  // Bit 1 of 3BFh opens page 1. The byte is written again because the earlier write was dropped
  // while the page was closed.
  herc.Mem().Write8(FarPtr(0xB800, 0x0000), 0x44);
  EXPECT_EQ(herc.Mem().Read8(FarPtr(0xB800, 0x0000)), 0x44);
}

TEST(Adapter, ModeAndBlinkBitsShowInTheSnapshot) {
  Machine vga(Config(AdapterKind::kVga));
  Regs r;
  r.SetAX(0x0001);
  vga.Int(0x10, r);
  EXPECT_EQ(vga.video().Text().cols, 40);
  r.SetAX(0x0007);
  vga.Int(0x10, r);
  TextSnapshot t = vga.video().Text();
  EXPECT_TRUE(t.mono);
  vga.Mem().Write16(FarPtr(0xB000, 0), 0x0758);
  EXPECT_EQ(vga.video().Text().cells[0], 0x0758);
  // After the switch to mode 7 the VGA decodes B000h, so this write must not replace the 0758h in
  // cell 0.
  vga.Mem().Write16(FarPtr(0xB800, 0), 0x0759);  // not decoded in mode 7
  EXPECT_EQ(vga.video().Text().cells[0], 0x0758);

  Machine cga(Config(AdapterKind::kCga));
  EXPECT_TRUE(cga.video().Text().blinkEnabled);
  cga.Io().Out8(0x3D8, 0x09);  // 80 columns, video on, no blink
  EXPECT_FALSE(cga.video().Text().blinkEnabled);
  cga.Io().Out8(0x3D8, 0x0A);  // graphics
  EXPECT_TRUE(cga.video().Text().graphics);

  Machine herc(Config(AdapterKind::kHercules));
  herc.Io().Out8(0x3B8, 0x0A);  // graphics without the configuration switch: still text
  EXPECT_FALSE(herc.video().Text().graphics);
  // The mode register is not written again: the graphics bit set before takes effect once bit 0 of
  // 3BFh allows it.
  herc.Io().Out8(0x3BF, 0x01);
  EXPECT_TRUE(herc.video().Text().graphics);
}

}  // namespace
}  // namespace pc
