// The TextWindow writer, MON: output, CLS and the text-screen statements, and
// the handlers of PRINT and WRITE items, channel selection, POS, LPOS, _FILE,
// OPEN, CLOSE and QUIT.
#include "interp/engine/text_output.h"

#include <algorithm>
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/engine/number_format.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {
// Turns output into character and attribute words written straight into text memory. A window
// cursor in w_ says where the next cell goes, while the output column kept by the channels counts
// characters for TAB, zones and POS. The window is set up from the video mode on first use, and
// the hardware cursor moves when SetBiosCursor is called, not with each character. The handlers at
// the end pop their operands from the operand stack, last operand first, and pass text to the
// current channel or call the window functions.
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kMonoColumns = 80, kMonoRows = 25;
}  // namespace

TextOutput::TextOutput(Interp& z) : z_(z) {}

// Set up once: a later call must not reset the window, or the clip rectangle and cursor would be
// lost between statements.
void TextOutput::EnsureWindow() {
  if (!ready_) ResetTextWindow();
}

// Attribute, wrap and scroll flags are left as they are, so TCLIP OFF and TBOX drop the clip
// rectangle but keep the colour.
void TextOutput::ResetTextWindow() {
  ready_ = true;
  w_.segment = z_.video.TextSegment();
  w_.screenWidth = z_.video.TextColumns();
  w_.screenHeight = z_.video.TextRows();
  w_.bytesPerLine = static_cast<uint16_t>(w_.screenWidth * 2);
  w_.left = 0;
  w_.top = 0;
  w_.right = w_.screenWidth;
  w_.bottom = w_.screenHeight;
  w_.clipping = false;
  pc::Memory& mem = z_.m.Mem();
  // The BIOS keeps the cursor column and row of page 0 at 40:50h and 40:51h. Column 100 on an
  // 80-column screen becomes 79.
  w_.column = std::min<uint16_t>(mem.Read8(pc::FarPtr(0x40, 0x50)), static_cast<uint16_t>(w_.right - 1));
  w_.row = std::min<uint16_t>(mem.Read8(pc::FarPtr(0x40, 0x51)), static_cast<uint16_t>(w_.bottom - 1));
}

void TextOutput::StoreCell(uint16_t column, uint16_t row, uint8_t ch, uint8_t attr) {
  // Two bytes per cell: row 2, column 5 at 160 bytes per line is offset 330. The character is the
  // low byte, the attribute the high byte.
  const uint16_t off = static_cast<uint16_t>(row * w_.bytesPerLine + column * 2);
  z_.m.Mem().Write16(pc::FarPtr(w_.segment, off), static_cast<uint16_t>(ch | (attr << 8)));
}

// Moves the row alone and leaves the column. On the last row with noScroll set the cursor stays
// put, so later text overwrites that row.
void TextOutput::LineFeed() {
  if (w_.row + 1 < w_.bottom) {
    ++w_.row;
    return;
  }
  if (w_.noScroll) return;
  pc::Memory& mem = z_.m.Mem();
  // Each row's cells move up one row in one run (the rows do not overlap).
  const size_t bytes = size_t{2} * (w_.right > w_.left ? w_.right - w_.left : 0u);
  // Runs from the top down, because each row must be copied up before the next step overwrites it.
  for (uint16_t r = w_.top; r + 1 < w_.bottom && bytes != 0; ++r) {
    const uint16_t from = static_cast<uint16_t>((r + 1) * w_.bytesPerLine + w_.left * 2);
    const uint16_t to = static_cast<uint16_t>(r * w_.bytesPerLine + w_.left * 2);
    mem.Move(pc::FarPtr(w_.segment, to), pc::FarPtr(w_.segment, from), bytes);
  }
  for (uint16_t c = w_.left; c < w_.right; ++c) StoreCell(c, static_cast<uint16_t>(w_.bottom - 1), ' ', w_.attribute);
  ++w_.scrollCount;
}

// Two columns are kept here: w_.column is the cell on the screen, column the count of characters
// since the last CR. Bytes at or above controlLimit become cells, so a limit of 0 shows control
// codes as characters.
void TextOutput::WindowWrite(std::string_view text, uint8_t controlLimit) {
  EnsureWindow();
  uint8_t& column = z_.channels.Column();
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < controlLimit) {
      switch (c) {
        case '\r':
          column = 0;
          w_.clipping = false;
          w_.column = w_.left;
          break;
        case '\n':
          LineFeed();
          break;
        case '\t':
          // Blanks go through WindowWrite itself so that wrap and clipping apply to them. At least
          // one is written: count 3 goes to 8, count 8 to 16. Clipped blanks still advance the
          // count, which ends the loop.
          do {
            WindowWrite(" ", controlLimit);
          } while (column % 8 != 0);
          break;
        case '\b':
          // Moves back without erasing. Each column stops at its own left end, so the cursor does
          // not return to the row above.
          if (w_.column > w_.left) --w_.column;
          if (column > 0) --column;
          break;
        case 7: {
          pc::Regs r;
          // BIOS teletype output (AH 0Eh) of code 7 sounds the bell and writes no cell.
          r.SetAX(0x0E07);
          z_.m.Int(0x10, r);
          break;
        }
        default:
          break;
      }
      continue;
    }
    // The wrap waits for the next character: 80 characters on an 80-column row leave w_.column at
    // 80, and a following CR LF gives no empty line.
    if (w_.column >= w_.right) {
      if (w_.noWrap) w_.clipping = true;
      if (!w_.clipping) {
        w_.column = w_.left;
        LineFeed();
      }
    }
    if (!w_.clipping) {
      StoreCell(w_.column, w_.row, c, w_.attribute);
      ++w_.column;
    }
    // Counted even when clipped and not reset by a wrap: 90 characters from the left edge of an
    // 80-column window leave w_.column at 10 and this at 90. As a byte it goes from 255 to 0.
    column = static_cast<uint8_t>(column + 1);
  }
}

// Has its own cursor, apart from the window's. CR and LF are the control codes here, other bytes
// become cells, and characters past column 80 are dropped until a CR.
void TextOutput::MonoWrite(std::string_view text) {
  pc::Memory& mem = z_.m.Mem();
  for (char ch : text) {
    if (ch == '\r') {
      monoColumn_ = 0;
    } else if (ch == '\n') {
      if (++monoRow_ >= kMonoRows) {
        monoRow_ = kMonoRows - 1;
        // Copies upward word by word in ascending order, so each source is read before it is
        // overwritten. The last row is then blanked.
        for (uint16_t off = 0; off < (kMonoRows - 1) * kMonoColumns * 2; off = static_cast<uint16_t>(off + 2))
          mem.Write16(pc::FarPtr(kMonoSegment, off), mem.Read16(pc::FarPtr(kMonoSegment, off + kMonoColumns * 2)));
        for (uint16_t c = 0; c < kMonoColumns; ++c)
          mem.Write16(pc::FarPtr(kMonoSegment, static_cast<uint16_t>((monoRow_ * kMonoColumns + c) * 2)), 0x0720);
      }
    } else if (monoColumn_ < kMonoColumns) {
      mem.Write16(pc::FarPtr(kMonoSegment, static_cast<uint16_t>((monoRow_ * kMonoColumns + monoColumn_) * 2)),
                  static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(ch)));
      ++monoColumn_;
    }
  }
}

void TextOutput::SetBiosCursor() {
  // Without a window w_ holds its defaults, and setting the cursor from them would lose the
  // position the BIOS has.
  if (!ready_) return;
  pc::Regs r;
  r.SetAH(2);
  r.SetBH(0);
  r.SetDH(static_cast<uint8_t>(w_.row));
  // After a full row w_.column may be 80 with the wrap still pending; the BIOS is given 79.
  r.SetDL(static_cast<uint8_t>(std::min(w_.column, static_cast<uint16_t>(w_.screenWidth - 1))));
  z_.m.Int(0x10, r);
}

void TextOutput::ClearScreen() {
  EnsureWindow();
  // Clears the whole screen even when a clip rectangle is set, but the cursor goes to the
  // rectangle's top-left cell.
  for (uint16_t r = 0; r < w_.screenHeight; ++r)
    for (uint16_t c = 0; c < w_.screenWidth; ++c) StoreCell(c, r, ' ', w_.attribute);
  w_.column = w_.left;
  w_.row = w_.top;
  z_.channels.Column() = 0;
  SetBiosCursor();
}

void TextOutput::TClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  EnsureWindow();
  auto clamp = [](int32_t v, uint16_t hi) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, hi)); };
  // Corners are 1-based, inclusive and in either order; right and bottom become exclusive. Columns
  // 20 to 10 give left 9, right 20, which is 11 columns.
  uint16_t left = clamp(std::min(x1, x2) - 1, w_.screenWidth), right = clamp(std::max(x1, x2), w_.screenWidth);
  uint16_t top = clamp(std::min(y1, y2) - 1, w_.screenHeight), bottom = clamp(std::max(y1, y2), w_.screenHeight);
  // Fewer than two columns means the full width: 5 to 5 gives left 4, right 5, and 5 < 6. Rows are
  // tested separately.
  if (right < left + 2) {
    left = 0;
    right = w_.screenWidth;
  }
  if (bottom < top + 2) {
    top = 0;
    bottom = w_.screenHeight;
  }
  w_.left = left;
  w_.right = right;
  w_.top = top;
  w_.bottom = bottom;
  w_.column = left;
  w_.row = top;
  w_.clipping = false;
}

void TextOutput::TBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t style, bool fill) {
  // Ends a clip rectangle first, so the box coordinates count from the screen's corner.
  ResetTextWindow();
  z_.channels.SelectScreen();
  static constexpr std::array<uint8_t, 6> kStyles[3] = {
      {' ', ' ', ' ', ' ', ' ', ' '},
      {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
      {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD}};
  w_.box = kStyles[style == 0 ? 0 : style == 1 ? 1 : 2];
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  auto put = [&](int32_t x, int32_t y, uint8_t ch) {
    // Cells off the screen are skipped one by one, so a box that is partly outside still shows its
    // visible part.
    if (x >= 1 && y >= 1 && x <= w_.screenWidth && y <= w_.screenHeight)
      StoreCell(static_cast<uint16_t>(x - 1), static_cast<uint16_t>(y - 1), ch, w_.attribute);
  };
  for (int32_t y = y1; y <= y2; ++y) {
    const bool edge = y == y1 || y == y2;
    for (int32_t x = x1; x <= x2; ++x) {
      const bool side = x == x1 || x == x2;
      if (edge) {
        // The index is 0 or 2 for top or bottom plus 0 or 1 for left or right, so the bottom-right
        // corner is 3. A box one row high uses the top corners.
        put(x, y, side ? w_.box[(y == y1 ? 0 : 2) + (x == x1 ? 0 : 1)] : w_.box[5]);
      } else if (side) {
        put(x, y, w_.box[4]);
      } else if (fill) {
        put(x, y, ' ');
      }
    }
  }
  // The box is written as output from its top-left corner: the cursor ends
  // behind the bottom-right corner.
  if (x2 >= 1 && y2 >= 1 && x2 <= w_.screenWidth && y2 <= w_.screenHeight) {
    // The 1-based x2 is also the 0-based column behind the corner. At x2 = 80 the next character
    // wraps.
    w_.column = static_cast<uint16_t>(x2);
    w_.row = static_cast<uint16_t>(y2 - 1);
  }
}

std::string TextOutput::TGet(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  EnsureWindow();
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::max(x2, 1);
  y2 = std::max(y2, 1);
  // The size from the corners, the copy from (x1,y1), clipped to the screen.
  int32_t width = std::abs(x2 - x1) + 1, height = std::abs(y2 - y1) + 1;
  // Cut at the right edge: x1 = 78, x2 = 90 gives 13 columns, reduced to 80 - 77 = 3.
  width = std::clamp(width, 0, static_cast<int32_t>(w_.screenWidth) - (x1 - 1));
  height = std::clamp(height, 0, static_cast<int32_t>(w_.screenHeight) - (y1 - 1));
  std::string out;
  auto word = [&out](uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  // The string is width, height and marker, then the cells row by row, all words low byte first. A
  // block of 2 by 1 takes 6 + 4 = 10 bytes.
  word(static_cast<uint16_t>(width));
  word(static_cast<uint16_t>(height));
  word(kTextBlockMarker);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      word(z_.m.Mem().Read16(pc::FarPtr(
          w_.segment, static_cast<uint16_t>((y1 - 1 + r) * w_.bytesPerLine + (x1 - 1 + c) * 2))));
  return out;
}

void TextOutput::TPut(int32_t x, int32_t y, std::string_view block) {
  EnsureWindow();
  auto word = [&block](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8));
  };
  // The size test comes first because word(4) reads byte 5. A string that is no block is ignored
  // without an error.
  if (block.size() < 6 || word(4) != kTextBlockMarker) return;
  const uint32_t width = word(0), height = word(2);
  // The string must hold the whole block.
  if (block.size() < 6 + 2 * width * height) return;
  // A position below 1 moves the whole block to 1 instead of cutting off its left or top part.
  x = std::max(x, 1);
  y = std::max(y, 1);
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      const uint32_t col = static_cast<uint32_t>(x - 1) + c, row = static_cast<uint32_t>(y - 1) + r;
      // Skips the cell but keeps counting by the stored width, so the next row still starts at its
      // own first cell.
      if (col >= w_.screenWidth || row >= w_.screenHeight) continue;  // clipped to the screen
      z_.m.Mem().Write16(pc::FarPtr(w_.segment, static_cast<uint16_t>(row * w_.bytesPerLine + col * 2)),
                         word(6 + 2 * (r * width + c)));
    }
  }
}

void TextOutput::TText(int32_t row, int32_t column, std::string_view text) {
  // The row's second byte carries the attribute: 7005h is row 5 in attribute 70h, and 0 there
  // means 07h. The MON: cursor is not moved.
  uint8_t attr = static_cast<uint8_t>(static_cast<uint32_t>(row) >> 8);
  if (attr == 0) attr = 0x07;
  row &= 0xFF;
  if (row < 1 || row > kMonoRows || column < 1 || column > kMonoColumns) return;
  for (size_t i = 0; i < text.size() && column + static_cast<int32_t>(i) <= kMonoColumns; ++i) {
    const uint16_t off = static_cast<uint16_t>(((row - 1) * kMonoColumns + column - 1 + static_cast<int32_t>(i)) * 2);
    z_.m.Mem().Write16(pc::FarPtr(kMonoSegment, off), static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | (attr << 8)));
  }
}

void TextOutput::Mode(int32_t n) {
  // Bit 0 selects the date order, bit 1 both separators, which swap together: MODE 3 is month
  // first with 1,234.5, MODE 0 gives 1.234,5.
  monthFirst = (n & 1) != 0;
  decimalPoint = (n & 2) ? '.' : ',';
  thousands = (n & 2) ? ',' : '.';
}

void TextOutput::SetCursorRow(int32_t row) {
  EnsureWindow();
  const int32_t r = row + w_.top;
  // With top 5 and bottom 10, row 2 becomes screen row 7, while row 5 would be 10 and goes to 9.
  w_.row = static_cast<uint16_t>(row < 0 || r >= w_.bottom ? w_.bottom - 1 : r);
  SetBiosCursor();
}

void TextOutput::SetCursorColumn(int32_t column) {
  EnsureWindow();
  const int32_t c = column + w_.left;
  // The channel's output column is not changed, so a later TAB still counts from what was printed,
  // not from this position.
  w_.column = static_cast<uint16_t>(column < 0 || c >= w_.right ? w_.right - 1 : c);
  SetBiosCursor();
}

int32_t TextOutput::CursorRow() {
  EnsureWindow();
  return int32_t{w_.row} - w_.top;
}

int32_t TextOutput::CursorColumn() {
  EnsureWindow();
  // Can equal the window's width when the last column was just written and the wrap is pending.
  return int32_t{w_.column} - w_.left;
}

// --- handlers ------------------------------------------------------------------------------

namespace {

Interp& Z(Engine& e) { return e.Z(); }

std::string PopString(Engine& e) {
  const pc::FarPtr s = e.ops.PopFar();
  // The text is copied before the temporary is released, so the result stays valid afterwards.
  std::string text = Z(e).heap.Text(s);
  Z(e).heap.FreeTempString(s);
  return text;
}

void Blanks(Engine& e, unsigned n) { Z(e).channels.WriteChars(std::string(n, ' ')); }

// 557, 556, 1018: the channel part of an output statement. Every INPUT
// begins with one of the first two, so the keyboard state a former INPUT left
// (pending line, prompt flag) ends here.
void SelectScreenItem(Engine& e) {
  Z(e).lineEditor.EndInputStatement();
  Z(e).channels.SelectScreen();
}
void SelectChannelItem(Engine& e) {
  Z(e).lineEditor.EndInputStatement();
  Z(e).channels.SelectOutputChannel(e.ops.PopLong());
}
void SelectPrinterItem(Engine& e) { Z(e).channels.SelectPrinter(); }

// 405 a string, 252 a double, 253 an integer, 407 one byte.
void PrintString(Engine& e) { Z(e).channels.WriteChars(PopString(e)); }
void PrintDouble(Engine& e) {
  Z(e).channels.WriteChars(FormatDouble(static_cast<uint64_t>(e.ops.PopRaw()), Z(e).textOut.defnum));
}
void PrintLong(Engine& e) { Z(e).channels.WriteChars(std::to_string(e.ops.PopLong())); }
void PrintByte(Engine& e) { Z(e).channels.WriteChar(static_cast<char>(e.ops.PopLong() & 0xFF)); }

// 254: to the next zone of 16 columns, at least one blank.
void PrintZone(Engine& e) {
  const unsigned col = Z(e).channels.Column();
  // Column 5 gets 11 blanks, column 16 a full 16.
  Blanks(e, 16 - col % 16);
}
// 251: the apostrophe, one blank.
void PrintApostrophe(Engine& e) { Blanks(e, 1); }

void EndOfScreenPrint(Engine& e) {
  Channels& ch = Z(e).channels;
  if (ch.CurrentValue() == device::kCon) Z(e).textOut.SetBiosCursor();
}
// 255: new line, the end of the statement.
void PrintEnd(Engine& e) {
  Z(e).channels.WriteChars("\r\n");
  // Must come before SelectScreen: it tests the current channel, and the cursor should follow for
  // screen output only.
  EndOfScreenPrint(e);
  Z(e).channels.SelectScreen();
}

// 960 TAB(n), 961 SPC(n).
void PrintTab(Engine& e) {
  // Taken as a byte, so 300 means 44. At column 20, TAB(10) starts a new line and writes 10
  // blanks; at column 10 it writes nothing.
  const unsigned n = static_cast<uint32_t>(e.ops.PopLong()) & 0xFF;
  Channels& ch = Z(e).channels;
  if (ch.Column() > n) ch.WriteChars("\r\n");
  if (ch.Column() < n) Blanks(e, n - ch.Column());
}
void PrintSpc(Engine& e) { Blanks(e, static_cast<uint32_t>(e.ops.PopLong()) & 0xFF); }

// 1025 POS(x), 1026 LPOS(x): the output column of the screen or the printer
// (the argument is not used); 1035 _FILE(n): the channel's DOS handle or
// device code, 0 when closed.
void PosFunction(Engine& e) {
  // The unused argument must still be popped, or it would stay on the operand stack under the
  // result.
  e.ops.PopLong();
  e.ops.PushLong(Z(e).channels.ScreenColumn());
}
void LposFunction(Engine& e) {
  e.ops.PopLong();
  e.ops.PushLong(Z(e).channels.PrinterColumn());
}
void FileFunction(Engine& e) { e.ops.PushLong(Z(e).channels.FileOf(e.ops.PopLong())); }

// 555 OPEN: mode word, channel, name, record length.
void OpenStatement(Engine& e) {
  const int32_t length = e.ops.PopLong();
  const std::string name = PopString(e);
  const int32_t channel = e.ops.PopLong();
  const uint32_t mode = static_cast<uint32_t>(e.ops.PopLong());
  Z(e).channels.Open(mode, channel, name, length);
  Z(e).channels.SelectScreen();
}
// 553 CLOSE #n, 554 CLOSE.
void CloseStatement(Engine& e) { Z(e).channels.CloseChannel(static_cast<uint32_t>(e.ops.PopLong())); }
void CloseAllStatement(Engine& e) { Z(e).channels.CloseAll(); }

// 807 CLS (text screens). A channel statement ended by ";" leaves its channel
// current; the column CLS sets back is the screen's.
void ClsStatement(Engine& e) {
  Z(e).channels.SelectScreen();
  Z(e).textOut.ClearScreen();
}

// 955 QUIT/SYSTEM with the code.
void QuitStatement(Engine& e) {
  const int32_t code = e.ops.PopLong();
  Z(e).channels.CloseAll();
  // Channels are closed before shutting down. The code keeps its low 16 bits: 70000 becomes 4464.
  Z(e).life.ShutDown(static_cast<int16_t>(code));
}

}  // namespace

void RegisterOutputHandlers(Engine& e) {
  e.RegisterToken(557, &SelectScreenItem);
  e.RegisterToken(556, &SelectChannelItem);
  e.RegisterToken(1018, &SelectPrinterItem);
  e.RegisterToken(405, &PrintString);
  e.RegisterToken(252, &PrintDouble);
  e.RegisterToken(253, &PrintLong);
  e.RegisterToken(407, &PrintByte);
  e.RegisterToken(254, &PrintZone);
  e.RegisterToken(251, &PrintApostrophe);
  e.RegisterToken(255, &PrintEnd);
  e.RegisterToken(256, &EndOfScreenPrint);
  e.RegisterToken(960, &PrintTab);
  e.RegisterToken(961, &PrintSpc);
  e.RegisterToken(1025, &PosFunction);
  e.RegisterToken(1026, &LposFunction);
  e.RegisterToken(1035, &FileFunction);
  e.RegisterToken(555, &OpenStatement);
  e.RegisterToken(553, &CloseStatement);
  e.RegisterToken(554, &CloseAllStatement);
  e.RegisterToken(807, &ClsStatement);
  e.RegisterToken(955, &QuitStatement);
}

}  // namespace zel::engine
