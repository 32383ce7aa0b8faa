// The ROM contents (date, model, fonts, configuration table), the equipment and
// memory answers, and the printer and serial ports.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bios_fixture.h"
#include "pc/bios/font_data.h"

namespace pc::test {
namespace {

// Reads the ROM bytes and fonts through machine memory and calls the equipment, memory, printer
// and serial services as a program would, then compares the answers with the built-in font arrays,
// the data area and the host files. A port exists when its slot in the configuration holds a path
// before Boot, so the device tests map a temporary file, boot, call the service, read the file
// back and delete it. Boot replaces the machine, so a loop over adapters starts each round from a
// new state.
class RomTest : public BiosTest {};

// The system's enhanced-keyboard rule for the BIOS date's year (at F000:FFFB):
// tens '0' or '9', or tens '8' with units above '7'.
bool EnhancedYear(char tens, char units) {
  return tens == '0' || tens == '9' || (tens == '8' && units > '7');
}

TEST_F(RomTest, DateAndModelByte) {
  Boot();
  const std::string date = m->Mem().ReadString(rom::kDate, 8);
  ASSERT_EQ(date.size(), 8u);
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(date[size_t(i)] >= '0' && date[size_t(i)] <= '9');
  const int month = (date[0] - '0') * 10 + (date[1] - '0');
  const int day = (date[3] - '0') * 10 + (date[4] - '0');
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_TRUE(day >= 1 && day <= 31);
  // The year is read at its fixed address and not taken from the string above, so this tests the
  // bytes a program would look at.
  EXPECT_TRUE(EnhancedYear(char(m->Mem().Read8(FarPtr(0xF000, 0xFFFB))),
                           char(m->Mem().Read8(FarPtr(0xF000, 0xFFFC)))));
  EXPECT_EQ(m->Mem().Read8(FarPtr(0xF000, 0xFFFE)), 0xFC);
  EXPECT_EQ(m->Mem().Read8(Machine::kIretStub), 0xCF);

  Regs r = Int(0x15, uint16_t(0xC000));
  EXPECT_FALSE(r.Carry());
  // The table opens with a word counting the bytes that follow it, so the model byte sits at
  // offset 2 and has to agree with the one at F000:FFFE.
  EXPECT_EQ(m->Mem().Read16(FarPtr(r.es, r.BX())), 8);
  EXPECT_EQ(m->Mem().Read8(FarPtr(r.es, r.BX()) + 2), 0xFC);
}

TEST_F(RomTest, EightByEightFontAndVectors) {
  for (AdapterKind a : {AdapterKind::kVga, AdapterKind::kCga, AdapterKind::kHercules}) {
    Boot(a);
    uint8_t lower[1024], upper[1024];
    m->Mem().ReadBlock(FarPtr(0xF000, 0xFA6E), lower, sizeof lower);
    // Vector 1Fh points at characters 80h to FFh, the half that the table at F000:FA6E leaves out:
    // 128 glyphs of 8 bytes are 1024.
    m->Mem().ReadBlock(m->GetVector(0x1F), upper, sizeof upper);
    EXPECT_EQ(std::memcmp(lower, kFont8x8.data(), 1024), 0);
    EXPECT_EQ(std::memcmp(upper, kFont8x8.data() + 1024, 1024), 0);
    // ROM stays as it is.
    m->Mem().Write8(FarPtr(0xF000, 0xFA6E + 8 * 'A'), 0x55);
    EXPECT_EQ(m->Mem().Read8(FarPtr(0xF000, 0xFA6E + 8 * 'A')), kFont8x8[8 * 'A']);
  }
}

TEST_F(RomTest, FontsAreCompleteCodePage437Fonts) {
  struct Font {
    const uint8_t* data;
    int height;
  };
  for (Font f : {Font{kFont8x8.data(), 8}, Font{kFont8x14.data(), 14}, Font{kFont8x16.data(), 16}}) {
    SCOPED_TRACE(f.height);
    // Glyphs lie one after another, so 'A' in the 14-line font starts at byte 65 x 14 = 910.
    auto glyph = [&](int c) { return f.data + c * f.height; };
    auto blank = [&](int c) {
      for (int i = 0; i < f.height; ++i)
        if (glyph(c)[i]) return false;
      return true;
    };
    EXPECT_TRUE(blank(0x00));
    EXPECT_TRUE(blank(0x20));
    EXPECT_TRUE(blank(0xFF));  // no-break space
    for (int c = 1; c < 0xFF; ++c) {
      if (c != 0x20) {
        EXPECT_FALSE(blank(c)) << "glyph " << c;
      }
    }
    for (int i = 0; i < f.height; ++i) EXPECT_EQ(glyph(0xDB)[i], 0xFF);  // full block
    // Line drawing joins: the vertical line reaches the top and bottom rows
    // and the horizontal line the left and right columns.
    EXPECT_NE(glyph(0xB3)[0] & glyph(0xB3)[f.height - 1], 0);
    // Ends as the lowest row with any pixel set; -1 means a blank glyph, and the ASSERT stops the
    // test before it could be used as an index.
    int row = -1;
    for (int i = 0; i < f.height; ++i)
      if (glyph(0xC4)[i]) row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(glyph(0xC4)[row] & 0x81, 0x81);
    // Half blocks: 0DDh is the left, 0DEh the right half.
    EXPECT_EQ(glyph(0xDD)[f.height / 2] & glyph(0xDE)[f.height / 2], 0);
    EXPECT_EQ(glyph(0xDD)[f.height / 2] | glyph(0xDE)[f.height / 2], 0xFF);
  }
}

TEST_F(RomTest, ModeSetsPointVector43AtTheFontOfTheCharacterHeight) {
  Boot(AdapterKind::kVga);
  // No mode is set here explicitly; the vector has to be right from the mode that Boot leaves
  // behind.
  EXPECT_EQ(m->GetVector(0x43), rom::kVideoFont8x16);
  uint8_t a[16];
  m->Mem().ReadBlock(rom::kVideoFont8x16 + 16 * 'A', a, 16);
  EXPECT_EQ(std::memcmp(a, kFont8x16.data() + 16 * 'A', 16), 0);
  Boot(AdapterKind::kEga);
  EXPECT_EQ(m->GetVector(0x43), rom::kVideoFont8x14);
}

TEST_F(RomTest, EquipmentAndMemory) {
  struct Case {
    AdapterKind adapter;
    bool fpu;
    uint16_t video;  // bits 4-5
  };
  constexpr Case kCases[] = {{AdapterKind::kVga, true, 0x00},
                             {AdapterKind::kEga, false, 0x00},
                             {AdapterKind::kCga, true, 0x20},
                             {AdapterKind::kMda, false, 0x30},
                             {AdapterKind::kHercules, true, 0x30}};
  for (const Case& c : kCases) {
    MachineConfig cfg = BaseConfig(c.adapter);
    cfg.fpu = c.fpu;
    Boot(cfg);
    const uint16_t eq = Int(0x11, uint16_t(0)).AX();
    EXPECT_EQ(eq, W(bda::kEquipment));
    EXPECT_EQ((eq & 0x0002) != 0, c.fpu);
    EXPECT_EQ(eq & 0x0030, c.video);
    EXPECT_EQ(eq & 0xC000, 0);  // no printers mapped
    EXPECT_EQ(eq & 0x0E00, 0);  // no serial ports
    EXPECT_EQ(Int(0x12, uint16_t(0)).AX(), 640);
  }
}

std::string TempPath(const char* name) {
  return testing::TempDir() + "/" + name + "_" + std::to_string(getpid());
}

// Binary mode keeps CR LF pairs as written; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(RomTest, MappedPrinterIsReadyAndPrintsToItsFile) {
  const std::string path = TempPath("lpt2");
  std::remove(path.c_str());
  MachineConfig cfg = BaseConfig();
  cfg.lpt[1] = path;
  Boot(cfg);
  EXPECT_EQ(W(bda::kLptPorts), 0);
  EXPECT_EQ(W(bda::kLptPorts + 2), 0x278);
  // Only LPT2 is mapped, yet the count in bits 14-15 is 2: it reaches to the last port and takes
  // in the empty slot before it.
  EXPECT_EQ(Int(0x11, uint16_t(0)).AX() >> 14, 2);

  Regs r;
  r.SetAH(0x02);
  r.SetDX(1);
  // 90h is not busy (bit 7) plus selected (bit 4).
  EXPECT_EQ(Int(0x17, r).AH(), 0x90);
  for (char c : std::string("Hi\r\n")) {
    r.SetAH(0x00);
    r.SetAL(uint8_t(c));
    EXPECT_EQ(Int(0x17, r).AH(), 0x90);
  }
  // The machine is still running, so the bytes must have reached the file without waiting for it
  // to shut down.
  EXPECT_EQ(Slurp(path), "Hi\r\n");

  // LPT1 is absent: the BIOS returns at once, AH as it was, which a program
  // reads as "not selected".
  r.SetAH(0x02);
  r.SetDX(0);
  EXPECT_EQ(Int(0x17, r).AH(), 0x02);
  std::remove(path.c_str());
}

TEST_F(RomTest, PrintScreenSendsTheTextToTheFirstPrinter) {
  const std::string path = TempPath("prtsc");
  std::remove(path.c_str());
  MachineConfig cfg = BaseConfig();
  cfg.lpt[0] = path;
  Boot(cfg);
  PutCell(0, 0, 0x0748);
  PutCell(0, 1, 0x0769);
  PutCell(24, 79, 0x0721);
  Int(0x05, uint16_t(0));
  const std::string out = Slurp(path);
  EXPECT_EQ(m->Mem().Read8(bda::kPrintScreenStatus), 0);
  // A CR LF comes first, then 25 rows of 80 characters with their own CR LF: 2 + 25 x 82 = 2052
  // bytes.
  ASSERT_EQ(out.size(), 2u + 25u * 82u);
  EXPECT_EQ(out.substr(0, 4), "\r\nHi");
  EXPECT_EQ(out.substr(out.size() - 3), "!\r\n");
  std::remove(path.c_str());
}

TEST_F(RomTest, SerialPortsExistOnlyWhenMapped) {
  const std::string path = TempPath("com1");
  std::remove(path.c_str());
  MachineConfig cfg = BaseConfig();
  cfg.com[0] = path;
  Boot(cfg);
  EXPECT_EQ(W(bda::kComPorts), 0x3F8);
  EXPECT_EQ((Int(0x11, uint16_t(0)).AX() >> 9) & 7, 1);
  Regs r;
  r.SetAX(0x0141);
  r.SetDX(0);
  EXPECT_FALSE(Int(0x14, r).AH() & 0x80);
  r.SetAX(0x0200);
  EXPECT_TRUE(Int(0x14, r).AH() & 0x80);  // nothing to receive: time-out
  EXPECT_EQ(Slurp(path), "A");
  r.SetAX(0x0142);
  r.SetDX(1);  // COM2 is absent
  // AH comes back as it was sent, without the time-out bit.
  EXPECT_EQ(Int(0x14, r).AH(), 0x01);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace pc::test
