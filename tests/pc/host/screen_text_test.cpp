// CP437 glyphs as Unicode, the screen dump text and the terminal painter.
#include <gtest/gtest.h>

#include "pc/cp437.h"
#include "pc/host/screen_text.h"

namespace {

using pc::Cp437ToUtf8;

TEST(Cp437, GlyphsAsUtf8) {
  struct Case {
    uint8_t c;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},             // NUL shows as a blank cell
      {0x01, "\u263A"},        // smiling face
      {0x41, "A"},
      {0x7F, "\u2302"},        // house
      {0xB3, "\u2502"},        // box drawing: vertical
      {0xC4, "\u2500"},        // horizontal
      {0xC9, "\u2554"},        // double down and right
      {0xDA, "\u250C"},
      {0xDB, "\u2588"},        // full block
      {0xB0, "\u2591"},        // light shade
      {0x82, "\u00E9"},
      {0xE1, "\u00DF"},        // the sharp s the code page puts at beta's place
      {0xE3, "\u03C0"},
      {0xFA, "\u00B7"},
      {0xFF, "\u00A0"},
  };
  for (const Case& k : cases) EXPECT_EQ(Cp437ToUtf8(k.c), k.utf8) << "char " << int(k.c);
}

TEST(Cp437, EveryGlyphIsDistinctAndMapsBack) {
  // One glyph per character (00h and 20h both show a blank): the reverse
  // lookup finds each character again.
  for (int c = 1; c < 256; ++c) {
    auto back = pc::UnicodeToCp437(pc::Cp437ToUnicode(uint8_t(c)));
    ASSERT_TRUE(back.has_value()) << c;
    EXPECT_EQ(*back, c);
  }
  EXPECT_FALSE(pc::UnicodeToCp437(0x20AC).has_value());
}

TEST(Cp437, Utf8DecodeRejectsBrokenSequences) {
  EXPECT_EQ(pc::DecodeUtf8("\xE2\x94\x80x").code, char32_t(0x2500));
  EXPECT_EQ(pc::DecodeUtf8("\xE2\x94\x80x").length, 3u);
  EXPECT_EQ(pc::DecodeUtf8("\xE2\x94").length, 0u);   // cut
  EXPECT_EQ(pc::DecodeUtf8("\xE2x\x80").length, 0u);  // bad continuation
  EXPECT_EQ(pc::DecodeUtf8("\x80").length, 0u);
}

pc::TextSnapshot Snap(int cols, int rows, std::vector<uint16_t> cells) {
  pc::TextSnapshot s;
  s.cols = cols;
  s.rows = rows;
  s.cells = std::move(cells);
  return s;
}

TEST(ScreenDump, RowsTrimmedAndConverted) {
  // Row 0: "A", box corner, then blanks and NULs (trimmed); row 1: empty;
  // row 2: a blank inside the row is kept, and a trailing FFh glyph too.
  pc::TextSnapshot s = Snap(4, 3, {0x0741, 0x07C9, 0x0720, 0x0700,  //
                                   0x0720, 0x1F00, 0x0720, 0x0720,  //
                                   0x0758, 0x0720, 0x0759, 0x07FF});
  EXPECT_EQ(pc::host::ScreenDumpText(s), "A\u2554\n\nX Y\u00A0\n");
}

TEST(ScreenDump, GraphicsScreenGivesNoText) {
  pc::TextSnapshot s = Snap(80, 25, {});
  s.graphics = true;
  EXPECT_EQ(pc::host::ScreenDumpText(s), "");
}

TEST(TermPainter, AttributesAsSgr) {
  struct Case {
    uint8_t attr;
    bool blink, mono;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, true, false, "\x1b[0;37;40m"},
      {0x1F, true, false, "\x1b[0;97;44m"},      // bright white on blue
      {0x4E, true, false, "\x1b[0;93;41m"},      // yellow on red
      {0x30, true, false, "\x1b[0;30;46m"},      // black on cyan
      {0x87, true, false, "\x1b[0;37;40;5m"},    // blinking
      {0x87, false, false, "\x1b[0;37;100m"},    // blink off: bright background
      {0xE1, false, false, "\x1b[0;34;103m"},    // blue on yellow
      {0x01, true, true, "\x1b[0;37;40;4m"},     // monochrome underline
      {0x09, true, true, "\x1b[0;97;40;4m"},     // bright underline
      {0x70, true, true, "\x1b[0;30;47m"},       // reverse
      {0x00, true, true, "\x1b[0;30;40m"},       // invisible
      {0x1E, true, true, "\x1b[0;97;40m"},       // other colours: normal, bright
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::host::AttributeSgr(c.attr, c.blink, c.mono), c.sgr) << "attr " << int(c.attr);
}

TEST(TermPainter, RedrawsOnlyWhatChanged) {
  pc::host::TermPainter p;
  pc::TextSnapshot s = Snap(3, 2, std::vector<uint16_t>(6, 0x0720));
  s.cursorCol = 0;
  s.cursorRow = 0;
  std::string first = p.Update(s);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(p.Update(s), "");  // nothing changed: nothing sent

  s.cells[5] = 0x1FC4;  // row 2, column 3
  std::string second = p.Update(s);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(second.find("\x1b[2;3H\x1b[0;97;44m\u2500"), std::string::npos) << second;
  EXPECT_EQ(second.find(' '), std::string::npos) << "unchanged blanks were redrawn";

  s.cursorCol = 2;  // only the cursor moves
  EXPECT_EQ(p.Update(s), "\x1b[1;3H\x1b[?25h");

  s.cols = 2;  // a new geometry redraws everything
  s.rows = 3;
  EXPECT_NE(p.Update(s).find("\x1b[2J"), std::string::npos);
}

}  // namespace
