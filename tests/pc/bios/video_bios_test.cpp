// The video BIOS: mode sets and the data-area geometry, teletype output and
// scrolling, cursor and pages, font loads, palette and DAC, adapter answers.
#include <cstring>

#include "bios_fixture.h"
#include "pc/bios/font_data.h"

namespace pc::test {
namespace {

// Calls int 10h as a program would and checks the results from outside: in the BIOS data area, in
// video memory, in CRTC registers read through the ports and in the decoded screen that
// m->video().Text() returns. Int takes its registers by value, so a test that ignores the return
// value still holds its own request in r and can change one field for the next call. Tables that
// vary the adapter boot a new machine for each row, which keeps the mode, font or cursor of one
// case out of the next.
class VideoBiosTest : public BiosTest {
 protected:
  void SetMode(uint8_t al) { Int(0x10, uint16_t(al)); }
  uint8_t CrtcReg(uint8_t index) {
    // The CRTC moves between 3D4h and 3B4h with the mode, so its port is asked for at each read;
    // the register index goes to that port and the data comes from the one above.
    const uint16_t port = m->video().CrtcPort();
    m->Io().Out8(port, index);
    return m->Io().In8(uint16_t(port + 1));
  }
};

// What a text mode set must leave in the data area, per adapter: the same mode 03h has 16-line
// characters on a VGA, 14 on an EGA and 8 on a CGA.
struct ModeCase {
  AdapterKind adapter;
  uint8_t mode;
  uint8_t cols;
  uint8_t charHeight;
  // Bytes reserved for a page, not bytes shown: 80 x 25 x 2 = 4000 is rounded up to 1000h.
  uint16_t regen;
  uint16_t crtc;
  uint16_t cursor;
};

constexpr ModeCase kModeCases[] = {
    {AdapterKind::kVga, 0x00, 40, 16, 0x0800, 0x3D4, 0x0607},
    {AdapterKind::kVga, 0x01, 40, 16, 0x0800, 0x3D4, 0x0607},
    {AdapterKind::kVga, 0x02, 80, 16, 0x1000, 0x3D4, 0x0607},
    {AdapterKind::kVga, 0x03, 80, 16, 0x1000, 0x3D4, 0x0607},
    {AdapterKind::kVga, 0x07, 80, 16, 0x1000, 0x3B4, 0x0B0C},
    {AdapterKind::kEga, 0x01, 40, 14, 0x0800, 0x3D4, 0x0607},
    {AdapterKind::kEga, 0x03, 80, 14, 0x1000, 0x3D4, 0x0607},
    {AdapterKind::kCga, 0x00, 40, 8, 0x0800, 0x3D4, 0x0607},
    {AdapterKind::kCga, 0x03, 80, 8, 0x1000, 0x3D4, 0x0607},
    {AdapterKind::kMda, 0x07, 80, 14, 0x1000, 0x3B4, 0x0B0C},
    {AdapterKind::kHercules, 0x07, 80, 14, 0x1000, 0x3B4, 0x0B0C},
};

TEST_F(VideoBiosTest, ModeSetWritesTheGeometryIntoTheDataArea) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(testing::Message() << "adapter " << int(c.adapter) << " mode " << int(c.mode));
    Boot(c.adapter);
    SetMode(c.mode);
    EXPECT_EQ(B(bda::kVideoMode), c.mode);
    EXPECT_EQ(W(bda::kColumns), c.cols);
    EXPECT_EQ(B(bda::kRowsMinus1), 24);
    EXPECT_EQ(W(bda::kCharHeight), c.charHeight);
    EXPECT_EQ(W(bda::kRegenSize), c.regen);
    EXPECT_EQ(W(bda::kCrtcPort), c.crtc);
    EXPECT_EQ(W(bda::kCursorShape), c.cursor);
    EXPECT_EQ(W(bda::kPageStart), 0);
    EXPECT_EQ(B(bda::kActivePage), 0);
    Regs r = Int(0x10, uint16_t(0x0F00));
    EXPECT_EQ(r.AL(), c.mode);
    EXPECT_EQ(r.AH(), c.cols);
    TextSnapshot t = m->video().Text();
    EXPECT_FALSE(t.graphics);
    EXPECT_EQ(t.cols, c.cols);
    EXPECT_EQ(t.rows, 25);
    EXPECT_EQ(t.charHeight, c.charHeight);
    // A cleared screen: blanks in attribute 07h.
    EXPECT_EQ(t.cells.front(), 0x0720);
    EXPECT_EQ(t.cells.back(), 0x0720);
  }
}

TEST_F(VideoBiosTest, ModesTheAdapterCannotShowChangeNothing) {
  struct Refusal {
    AdapterKind adapter;
    uint8_t from, refused;
    // Where the marker cell goes: B800h for colour text, B000h for monochrome.
    uint16_t seg;
  };
  constexpr Refusal kCases[] = {
      {AdapterKind::kEga, 0x03, 0x07, 0xB800}, {AdapterKind::kCga, 0x03, 0x07, 0xB800},
      {AdapterKind::kMda, 0x07, 0x03, 0xB000}, {AdapterKind::kHercules, 0x07, 0x01, 0xB000},
      {AdapterKind::kVga, 0x03, 0x14, 0xB800},
  };
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(int(c.adapter));
    Boot(c.adapter);
    SetMode(c.from);
    // An accepted mode set would clear the screen to 0720h, so the survival of this cell shows
    // that the refused request left video memory alone.
    PutCell(0, 0, 0x1E41, c.seg);
    SetMode(c.refused);
    EXPECT_EQ(B(bda::kVideoMode), c.from);
    EXPECT_EQ(CellAt(0, 0, c.seg), 0x1E41);
  }
}

TEST_F(VideoBiosTest, Bit7OfTheModeKeepsVideoMemoryOnEgaAndVga) {
  Boot(AdapterKind::kVga);
  PutCell(3, 4, 0x4F58);
  SetMode(0x83);
  EXPECT_EQ(CellAt(3, 4), 0x4F58);
  // The query hands the keep bit back with the mode, while the data area holds the bare number.
  EXPECT_EQ(Int(0x10, uint16_t(0x0F00)).AL(), 0x83);
  EXPECT_EQ(B(bda::kVideoMode), 0x03);
  SetMode(0x03);
  EXPECT_EQ(CellAt(3, 4), 0x0720);
  EXPECT_EQ(Int(0x10, uint16_t(0x0F00)).AL(), 0x03);

  Boot(AdapterKind::kCga);  // no EGA BIOS: the bit is not a keep request
  PutCell(3, 4, 0x4F58);
  SetMode(0x83);
  EXPECT_EQ(B(bda::kVideoMode), 0x03);
  EXPECT_EQ(CellAt(3, 4), 0x0720);
}

TEST_F(VideoBiosTest, TeletypeWritesWrapsAtTheLastColumnAndScrollsWithTheCursorAttribute) {
  Boot();
  PutCell(0, 0, 0x0731);
  PutCell(1, 0, 0x0732);
  SetCursor(0, 78);
  PutCell(0, 78, 0x1E20);
  Tty('A');
  Tty('B');  // column 79, then the cursor wraps to the next row
  EXPECT_EQ(CellAt(0, 78), 0x1E41);  // the attribute stays
  // Only the character is compared, since the test never chose an attribute for column 79.
  EXPECT_EQ(Lo(CellAt(0, 79)), 'B');
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));

  // At the last row a line feed scrolls; the new row gets the attribute of the
  // cell under the cursor.
  SetCursor(24, 10);
  PutCell(24, 10, 0x5F20);
  PutCell(24, 0, 0x0741);
  Tty('\n');
  EXPECT_EQ(Cursor(), std::make_pair(24, 10));
  EXPECT_EQ(CellAt(0, 0), 0x0732);  // row 1 moved up, row 0 is gone
  EXPECT_EQ(CellAt(23, 0), 0x0741);
  // Both ends are checked so that the fill has to span the whole row.
  EXPECT_EQ(CellAt(24, 0), 0x5F20);
  EXPECT_EQ(CellAt(24, 79), 0x5F20);

  // Writing in the last column of the last row wraps and scrolls too.
  SetCursor(24, 79);
  Tty('Z');
  EXPECT_EQ(Cursor(), std::make_pair(24, 0));
  EXPECT_EQ(Lo(CellAt(23, 79)), 'Z');
}

TEST_F(VideoBiosTest, TeletypeControlCharacters) {
  Boot();
  SetCursor(5, 0);
  Tty('\b');  // BS at column 0 stays
  EXPECT_EQ(Cursor(), std::make_pair(5, 0));
  SetCursor(5, 7);
  PutCell(5, 6, 0x0758);
  Tty('\b');  // moves back without erasing
  EXPECT_EQ(Cursor(), std::make_pair(5, 6));
  EXPECT_EQ(CellAt(5, 6), 0x0758);
  Tty('\r');
  EXPECT_EQ(Cursor(), std::make_pair(5, 0));
  Tty('\n');
  EXPECT_EQ(Cursor(), std::make_pair(6, 0));

  // BEL sounds the speaker, writes nothing and leaves the cursor.
  const TextSnapshot before = m->video().Text();
  const uint64_t beeps = m->bios().BeepCount();
  Tty(0x07);
  EXPECT_EQ(m->bios().BeepCount(), beeps + 1);
  // Bits 0 and 1 of port 61h gate timer 2 and pass its output to the speaker; both must be on for
  // a tone.
  EXPECT_EQ(m->Io().In8(0x61) & 0x03, 0x03);
  EXPECT_EQ(m->video().Text().cells, before.cells);
  EXPECT_EQ(Cursor(), std::make_pair(6, 0));
  // The speaker goes quiet again within a second.
  for (int i = 0; i < 20; ++i) m->Work(55000), m->Poll();
  // The loop covers 20 x 55 ms = 1.1 s, and the Poll after each step lets the due ticks be
  // delivered.
  EXPECT_EQ(m->Io().In8(0x61) & 0x03, 0x00);
}

TEST_F(VideoBiosTest, ScrollMovesTheWindowAndBlanksWithTheAttribute) {
  Boot();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) PutCell(row, col, uint16_t(0x0700 | ('A' + row)));
  // Each row holds its own letter, 'A' for row 0 to 'Y' for row 24, so a cell tells which row it
  // came from.
  Regs r;
  r.SetAX(0x0602);  // up 2 lines
  r.SetBH(0x1F);
  r.SetCX(0x0205);  // rows 2-6, columns 5-9
  r.SetDX(0x0609);
  Int(0x10, r);
  // Up two: row 2 takes row 4 ('E'), row 4 takes row 6 ('G'), and rows 5 and 6 are left blank in
  // 1Fh.
  EXPECT_EQ(CellAt(2, 5), 0x0700 | 'E');
  EXPECT_EQ(CellAt(4, 9), 0x0700 | 'G');
  EXPECT_EQ(CellAt(5, 5), 0x1F20);
  EXPECT_EQ(CellAt(6, 9), 0x1F20);
  EXPECT_EQ(CellAt(2, 4), 0x0700 | 'C');   // outside the window
  EXPECT_EQ(CellAt(7, 5), 0x0700 | 'H');
  // BH, CX and DX still describe the same window, now moved back: row 2 empties and its 'E' drops
  // to row 3.
  r.SetAX(0x0701);  // down 1 line
  Int(0x10, r);
  EXPECT_EQ(CellAt(2, 5), 0x1F20);
  EXPECT_EQ(CellAt(3, 5), 0x0700 | 'E');
  r.SetAX(0x0600);  // AL = 0 clears; a lower right beyond the screen is clipped
  r.SetBH(0x70);
  r.SetCX(0x0000);
  r.SetDX(0xFFFF);
  Int(0x10, r);
  EXPECT_EQ(CellAt(0, 0), 0x7020);
  EXPECT_EQ(CellAt(24, 79), 0x7020);
}

TEST_F(VideoBiosTest, CharacterServicesAtTheCursor) {
  Boot();
  SetCursor(2, 78);
  Regs r;
  r.SetAX(0x0941);  // three 'A' in 4Eh: they run on into the next row
  r.SetBX(0x004E);
  r.SetCX(3);
  Int(0x10, r);
  EXPECT_EQ(CellAt(2, 78), 0x4E41);
  EXPECT_EQ(CellAt(3, 0), 0x4E41);
  EXPECT_EQ(Cursor(), std::make_pair(2, 78));  // the cursor stays
  r.SetAX(0x0A42);  // character only
  r.SetCX(1);
  Int(0x10, r);
  EXPECT_EQ(CellAt(2, 78), 0x4E42);
  r.SetAX(0x0800);
  r.SetBH(0);
  // AH returns the attribute and AL the character, the same layout as the cell in memory.
  EXPECT_EQ(Int(0x10, r).AX(), 0x4E42);
}

TEST_F(VideoBiosTest, WriteStringWithAttributesAndCursorUpdate) {
  Boot();
  const uint8_t text[] = {'H', 0x1F, 'i', 0x2E, '\r', 0x00, '!', 0x4F};
  m->Mem().WriteBlock(FarPtr(0x2000, 0x0100), text, sizeof text);
  SetCursor(0, 0);
  Regs r;
  r.SetAX(0x1303);  // pairs, move the cursor
  r.SetBX(0x0000);
  // CX counts characters, not bytes: 4 pairs take 8 bytes, and the CR counts as one of them.
  r.SetCX(4);
  r.SetDX(0x0A05);
  r.es = 0x2000;
  r.SetBP(0x0100);
  Int(0x10, r);
  EXPECT_EQ(CellAt(10, 5), 0x1F48);
  EXPECT_EQ(CellAt(10, 6), 0x2E69);
  EXPECT_EQ(CellAt(10, 0), 0x4F21);  // CR went back to column 0 and wrote nothing
  EXPECT_EQ(CellAt(10, 7), 0x0720);
  EXPECT_EQ(Cursor(), std::make_pair(10, 1));
  r.SetAX(0x1300);  // plain characters in BL, cursor back where it was
  r.SetBL(0x31);
  r.SetCX(1);
  r.SetDX(0x0000);
  Int(0x10, r);
  // ES:BP still points at 'H', and AL = 00h takes its attribute from BL, giving 3148h.
  EXPECT_EQ(CellAt(0, 0), 0x3148);
  EXPECT_EQ(Cursor(), std::make_pair(10, 1));
}

TEST_F(VideoBiosTest, CursorShapePositionAndPagesReachTheDisplay) {
  Boot();
  SetCursor(7, 33);
  TextSnapshot t = m->video().Text();
  EXPECT_EQ(t.cursorRow, 7);
  EXPECT_EQ(t.cursorCol, 33);
  EXPECT_TRUE(t.cursorVisible);
  // 0607h for 8-line characters becomes the two lines above the bottom of a 16-line cell.
  EXPECT_EQ(CrtcReg(0x0A), 0x0D);
  EXPECT_EQ(CrtcReg(0x0B), 0x0E);
  // Bit 5 of the start line hides the cursor, and the three values have it set; the data area
  // keeps the word as given, hidden or not.
  for (uint16_t hide : {uint16_t(0x2000), uint16_t(0xFFFF), uint16_t(0x2607)}) {
    Regs r;
    r.SetAH(0x01);
    r.SetCX(hide);
    Int(0x10, r);
    EXPECT_FALSE(m->video().Text().cursorVisible) << std::hex << hide;
    EXPECT_EQ(W(bda::kCursorShape), hide);
  }
  Regs r;
  r.SetAH(0x01);
  r.SetCX(0x0007);
  Int(0x10, r);
  EXPECT_TRUE(m->video().Text().cursorVisible);

  // Page 1: its own memory and cursor.
  m->Mem().Write16(FarPtr(0xB800, 0x1000), 0x2F50);
  // Sets the cursor of a page that is not displayed: it is remembered, but the visible cursor
  // stays with page 0 until page 1 is selected.
  SetCursor(3, 4, 1);
  EXPECT_EQ(m->video().Text().cursorRow, 7);  // page 0 still shown
  Int(0x10, uint16_t(0x0501));
  EXPECT_EQ(B(bda::kActivePage), 1);
  EXPECT_EQ(W(bda::kPageStart), 0x1000);
  t = m->video().Text();
  EXPECT_EQ(t.cells[0], 0x2F50);
  EXPECT_EQ(t.cursorRow, 3);
  EXPECT_EQ(t.cursorCol, 4);
  Int(0x10, uint16_t(0x0508));  // no such page: nothing changes
  EXPECT_EQ(B(bda::kActivePage), 1);
}

TEST_F(VideoBiosTest, GraphicsModeSetsGiveTheirGeometryAndFontVector) {
  struct Case {
    AdapterKind adapter;
    bool monoDisplay;
    uint8_t mode;
    // When false, the fields after it are unused and the mode byte must stay what it was after
    // Boot.
    bool accepted;
    int rows;
    int charHeight;
    // Page size as stored: mode 12h shows 640 x 480 / 8 = 38400 bytes (9600h) and reserves A000h,
    // while mode 13h stores exactly 320 x 200 = FA00h.
    uint16_t regen;
  };
  // The display decides too: on an EGA, mode 10h needs the colour display and mode 0Fh the
  // monochrome one, while the VGA rows accept both.
  constexpr Case kCases[] = {
      {AdapterKind::kVga, false, 0x12, true, 30, 16, 0xA000},
      {AdapterKind::kVga, false, 0x11, true, 30, 16, 0xA000},
      {AdapterKind::kVga, false, 0x10, true, 25, 14, 0x8000},
      {AdapterKind::kVga, false, 0x0F, true, 25, 14, 0x8000},
      {AdapterKind::kVga, false, 0x0D, true, 25, 8, 0x2000},
      {AdapterKind::kVga, false, 0x13, true, 25, 8, 0xFA00},
      {AdapterKind::kVga, false, 0x04, true, 25, 8, 0x4000},
      {AdapterKind::kEga, false, 0x10, true, 25, 14, 0x8000},
      {AdapterKind::kEga, false, 0x0E, true, 25, 8, 0x4000},
      {AdapterKind::kEga, false, 0x12, false, 0, 0, 0},
      {AdapterKind::kEga, false, 0x0F, false, 0, 0, 0},
      {AdapterKind::kEga, true, 0x0F, true, 25, 14, 0x8000},
      {AdapterKind::kEga, true, 0x10, false, 0, 0, 0},
      {AdapterKind::kCga, false, 0x06, true, 25, 8, 0x4000},
      {AdapterKind::kCga, false, 0x0D, false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << " mode " << std::hex << int(c.mode));
    MachineConfig cfg = BaseConfig(c.adapter);
    cfg.monoDisplay = c.monoDisplay;
    Boot(cfg);
    const uint8_t before = B(bda::kVideoMode);
    SetMode(c.mode);
    if (!c.accepted) {
      EXPECT_EQ(B(bda::kVideoMode), before);
      continue;
    }
    EXPECT_EQ(B(bda::kVideoMode), c.mode);
    EXPECT_EQ(B(bda::kRowsMinus1) + 1, c.rows);
    EXPECT_EQ(W(bda::kCharHeight), c.charHeight);
    EXPECT_EQ(W(bda::kRegenSize), c.regen);
    EXPECT_TRUE(m->video().Text().graphics);
    if (c.adapter != AdapterKind::kCga) {
      const FarPtr font = c.charHeight == 16   ? rom::kVideoFont8x16
                          : c.charHeight == 14 ? rom::kVideoFont8x14
                                               : rom::kVideoFont8x8;
      EXPECT_EQ(m->GetVector(0x43), font);
    }
  }
}

struct FontCase {
  AdapterKind adapter;
  uint16_t ax;
  // Scan lines divided by character height, rounded down: 400 / 8 = 50 on a VGA, 350 / 8 = 43 on
  // an EGA.
  int rows;
  int charHeight;
};

// Functions 11h, 12h and 14h load a font and recompute the geometry. 01h, 02h and 04h load without
// that, so a VGA keeps 25 rows of 16 lines even after the 14-line font of 1101h.
constexpr FontCase kFontCases[] = {
    {AdapterKind::kVga, 0x1111, 28, 14}, {AdapterKind::kVga, 0x1112, 50, 8},
    {AdapterKind::kVga, 0x1114, 25, 16}, {AdapterKind::kEga, 0x1112, 43, 8},
    {AdapterKind::kEga, 0x1111, 25, 14}, {AdapterKind::kVga, 0x1102, 25, 16},
    {AdapterKind::kVga, 0x1101, 25, 16}, {AdapterKind::kEga, 0x1104, 25, 14},
};

TEST_F(VideoBiosTest, FontLoadsWithRecalculationSetTheRows) {
  for (const FontCase& c : kFontCases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << " " << std::hex << c.ax);
    Boot(c.adapter);
    Regs r;
    r.SetAX(c.ax);
    r.SetBL(0);
    Int(0x10, r);
    EXPECT_EQ(B(bda::kRowsMinus1) + 1, c.rows);
    EXPECT_EQ(W(bda::kCharHeight), c.charHeight);
    TextSnapshot t = m->video().Text();
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.charHeight, c.charHeight);
    // The cursor sits at the bottom of the new cell.
    EXPECT_EQ(CrtcReg(0x0B), c.charHeight > 8 ? c.charHeight - 2 : 7);
    EXPECT_LT(CrtcReg(0x0A), c.charHeight);
    // Teletype output scrolls at the new last row.
    SetCursor(uint8_t(c.rows - 1), 0);
    Tty('\n');
    EXPECT_EQ(Cursor().first, c.rows - 1);
  }
}

TEST_F(VideoBiosTest, Font8x8OnVgaGivesFiftyRowsWithRegenAndCursorToMatch) {
  Boot();
  Int(0x10, uint16_t(0x1112));
  EXPECT_EQ(W(bda::kRegenSize), 0x2000);  // 80 x 50 x 2 = 8000 bytes
  EXPECT_EQ(W(bda::kCursorShape), 0x0607);
  // The shape is in 8-line terms already, so it reaches the CRTC unscaled.
  EXPECT_EQ(CrtcReg(0x0A), 0x06);
  EXPECT_EQ(CrtcReg(0x0B), 0x07);
  PutCell(49, 79, 0x1F2A);
  EXPECT_EQ(m->video().Text().cells.back(), 0x1F2A);
  // The next mode set goes back to 25 rows.
  SetMode(0x03);
  EXPECT_EQ(B(bda::kRowsMinus1), 24);
}

TEST_F(VideoBiosTest, FontInformationPointsAtTheRomFonts) {
  Boot();
  struct Case {
    uint8_t bh;
    const uint8_t* font;
  };
  const Case cases[] = {{0x02, kFont8x14.data()},
                        {0x03, kFont8x8.data()},
                        {0x04, kFont8x8.data() + 1024},
                        {0x06, kFont8x16.data()}};
  for (const Case& c : cases) {
    Regs r;
    r.SetAX(0x1130);
    r.SetBH(c.bh);
    r = Int(0x10, r);
    uint8_t got[64];
    // Offset 41h x 8 is the glyph 'A' in a full 8x8 font; in the taller fonts it is just a spot
    // inside the table, compared with the same spot of the source.
    m->Mem().ReadBlock(FarPtr(r.es, r.BP()) + 0x41 * 8, got, sizeof got);
    EXPECT_EQ(std::memcmp(got, c.font + 0x41 * 8, sizeof got), 0) << int(c.bh);
    // CX and DL describe the current mode, whatever font BH asked for.
    EXPECT_EQ(r.CX(), 16);  // current character height
    EXPECT_EQ(r.DL(), 24);
  }
  Regs r;
  r.SetAX(0x1130);
  r.SetBH(0x01);
  r = Int(0x10, r);
  // BH = 01h asks for the font in use, which is where vector 43h points.
  EXPECT_EQ(FarPtr(r.es, r.BP()), m->GetVector(0x43));
}

TEST_F(VideoBiosTest, PaletteBlinkAndDacServices) {
  Boot();
  Regs r;
  r.SetAX(0x1000);
  r.SetBX(0x3F05);  // palette register 5 := 3Fh
  Int(0x10, r);
  r.SetAX(0x1007);
  // BH is zero going in, so the 3Fh must come from the palette read.
  r.SetBX(0x0005);
  EXPECT_EQ(Int(0x10, r).BH(), 0x3F);

  EXPECT_TRUE(m->video().Text().blinkEnabled);
  r.SetAX(0x1003);
  r.SetBL(0);  // bright backgrounds instead of blinking
  Int(0x10, r);
  EXPECT_FALSE(m->video().Text().blinkEnabled);
  EXPECT_FALSE(B(bda::kModeControl) & 0x20);

  r.SetAX(0x1010);
  r.SetBX(0x0021);
  r.SetDH(0x3F);
  r.SetCH(0x10);
  r.SetCL(0x01);
  Int(0x10, r);
  // Cleared so that the colours checked below cannot be left over from the write.
  r = Regs{};
  r.SetAX(0x1015);
  r.SetBX(0x0021);
  r = Int(0x10, r);
  EXPECT_EQ(r.DH(), 0x3F);
  EXPECT_EQ(r.CH(), 0x10);
  EXPECT_EQ(r.CL(), 0x01);

  // A block of three registers through memory, read back by ports.
  const uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  m->Mem().WriteBlock(FarPtr(0x3000, 0), rgb, sizeof rgb);
  r = Regs{};
  r.SetAX(0x1012);
  r.SetBX(0x0040);
  r.SetCX(3);
  r.es = 0x3000;
  r.SetDX(0);
  Int(0x10, r);
  // Registers 40h to 42h were loaded; reading from 41h must give the second triple, and the port
  // steps through red, green and blue by itself.
  m->Io().Out8(0x3C7, 0x41);
  EXPECT_EQ(m->Io().In8(0x3C9), 4);
  EXPECT_EQ(m->Io().In8(0x3C9), 5);
  EXPECT_EQ(m->Io().In8(0x3C9), 6);
  r.SetAX(0x1017);
  // ES, BX and CX still select the same three registers; a new offset keeps the source block from
  // passing as the result.
  r.SetDX(0x0100);
  Int(0x10, r);
  uint8_t back[9];
  m->Mem().ReadBlock(FarPtr(0x3000, 0x0100), back, sizeof back);
  EXPECT_EQ(std::memcmp(back, rgb, sizeof rgb), 0);
}

// The system's adapter detection decodes the EGA information this way: the
// switch setting halved, less 3 when above 3; 0 is a CGA, 1 a colour EGA/VGA
// (unless mode 7 is set), 2 and more a monochrome EGA/VGA.
const char* DecodeEgaAnswer(uint8_t cl) {
  // For example, 09h halves to 4 and drops to 1, colour; 0Bh halves to 5 and drops to 2, mono.
  unsigned s = cl >> 1;
  if (s > 3) s -= 3;
  return s == 0 ? "cga" : s == 1 ? "colour" : "mono";
}

TEST_F(VideoBiosTest, EgaInformationAndDisplayCombinationPerAdapter) {
  struct Case {
    AdapterKind adapter;
    bool monoDisplay;
    bool answersEga;
    uint8_t bh;
    const char* decoded;
    bool answersCombination;
    uint8_t combination;
  };
  constexpr Case kCases[] = {
      {AdapterKind::kVga, false, true, 0, "colour", true, 0x08},
      {AdapterKind::kVga, true, true, 1, "mono", true, 0x07},
      {AdapterKind::kEga, false, true, 0, "colour", false, 0},
      {AdapterKind::kEga, true, true, 1, "mono", false, 0},
      {AdapterKind::kCga, false, false, 0, "", false, 0},
      {AdapterKind::kMda, false, false, 0, "", false, 0},
      {AdapterKind::kHercules, false, false, 0, "", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << (c.monoDisplay ? " mono" : ""));
    MachineConfig cfg = BaseConfig(c.adapter);
    cfg.monoDisplay = c.monoDisplay;
    Boot(cfg);
    Regs r;
    r.SetAH(0x12);
    r.SetBL(0x10);
    // Filled with ones so that a CL the BIOS never wrote could not decode as colour: FFh gives 127
    // - 3 = 124, mono.
    r.SetCX(0xFFFF);
    r = Int(0x10, r);
    if (c.answersEga) {
      EXPECT_NE(r.BL(), 0x10);
      EXPECT_EQ(r.BL(), 0x03);  // 256 KB
      EXPECT_EQ(r.BH(), c.bh);
      EXPECT_STREQ(DecodeEgaAnswer(r.CL()), c.decoded);
      EXPECT_EQ(B(bda::kVideoMode), c.monoDisplay ? 7 : 3);
    } else {
      // An adapter without this service leaves BL at 10h, which is how a program notices.
      EXPECT_EQ(r.BL(), 0x10);
    }
    r = Int(0x10, uint16_t(0x1A00));
    if (c.answersCombination) {
      EXPECT_EQ(r.AL(), 0x1A);
      EXPECT_EQ(r.BL(), c.combination);
    } else {
      EXPECT_NE(r.AL(), 0x1A);
    }
  }
}

TEST_F(VideoBiosTest, VgaScanLineSelectionAppliesToTheNextTextModeSet) {
  Boot();
  Regs r;
  r.SetAX(0x1201);  // 350 lines
  r.SetBL(0x30);
  // AL = 12h confirms the call, which by itself changes no mode; the new line count shows after
  // the next SetMode.
  EXPECT_EQ(Int(0x10, r).AL(), 0x12);
  SetMode(0x03);
  EXPECT_EQ(W(bda::kCharHeight), 14);
  EXPECT_EQ(B(bda::kRowsMinus1), 24);
  Int(0x10, uint16_t(0x1112));  // 8x8 on 350 lines: 43 rows, as on an EGA
  // Rows minus one: 350 / 8 = 43, stored as 42.
  EXPECT_EQ(B(bda::kRowsMinus1), 42);
  r.SetAX(0x1200);  // 200 lines: 8-line characters, each line shown twice
  Int(0x10, r);
  SetMode(0x03);
  EXPECT_EQ(W(bda::kCharHeight), 8);
  EXPECT_EQ(B(bda::kRowsMinus1), 24);
  SetMode(0x07);  // monochrome text has no 200-line form: 350 lines
  EXPECT_EQ(W(bda::kCharHeight), 14);
  EXPECT_EQ(B(bda::kRowsMinus1), 24);
  r.SetAX(0x1202);
  Int(0x10, r);
  SetMode(0x03);
  EXPECT_EQ(W(bda::kCharHeight), 16);
}

}  // namespace
}  // namespace pc::test
