// Screen dumps and the ANSI terminal painter.
#include "pc/host/screen_text.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"

namespace pc::host {

namespace {

// PC colour numbers (blue is 1, red 4) to ANSI colour numbers (red is 1, blue 4).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t CellChar(uint16_t cell) { return static_cast<uint8_t>(cell); }
uint8_t CellAttr(uint16_t cell) { return static_cast<uint8_t>(cell >> 8); }

void Cup(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// Glyphs whose width terminals disagree on (emoji-capable symbols): the painter
// puts the cursor back in place after them rather than trusting the width.
// Unchanged cells between two changed ones that are sent rather than skipped.
constexpr int kGapToBridge = 4;

bool WidthUncertain(char32_t u) { return u >= 0x2190 && !(u >= 0x2500 && u <= 0x25A0); }

}  // namespace

std::string ScreenDumpText(const TextSnapshot& s) {
  std::string out;
  if (s.graphics || s.cols <= 0 || s.rows <= 0) return out;
  for (int r = 0; r < s.rows; ++r) {
    int end = s.cols;
    auto at = [&](int c) {
      size_t i = size_t(r) * size_t(s.cols) + size_t(c);
      return i < s.cells.size() ? CellChar(s.cells[i]) : uint8_t(0);
    };
    while (end > 0 && (at(end - 1) == 0x00 || at(end - 1) == 0x20)) --end;
    for (int c = 0; c < end; ++c) AppendUtf8(out, Cp437ToUnicode(at(c)));
    out += '\n';
  }
  return out;
}

std::string AttributeSgr(uint8_t attr, bool blinkEnabled, bool mono) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & (blinkEnabled ? 0x07 : 0x0F);
  bool blink = blinkEnabled && (attr & 0x80);
  bool underline = false;
  if (mono) {
    // The monochrome adapter knows normal, bright, underlined, reverse and
    // invisible; every other foreground shows as normal.
    bool bright = attr & 0x08;
    bool brightBg = !blinkEnabled && (attr & 0x80);
    if ((attr & 0x77) == 0x00) {
      fg = bg = brightBg ? 8 : 0;
    } else if ((attr & 0x77) == 0x70) {
      fg = bright ? 8 : 0;
      bg = brightBg ? 15 : 7;
    } else {
      underline = (attr & 0x07) == 0x01;
      fg = bright ? 15 : 7;
      bg = brightBg ? 8 : 0;
    }
  }
  std::string s = "\x1b[0;";
  s += std::to_string(fg < 8 ? 30 + kAnsiColour[size_t(fg)] : 90 + kAnsiColour[size_t(fg - 8)]);
  s += ';';
  s += std::to_string(bg < 8 ? 40 + kAnsiColour[size_t(bg)] : 100 + kAnsiColour[size_t(bg - 8)]);
  if (underline) s += ";4";
  if (blink) s += ";5";
  s += 'm';
  return s;
}

std::string TermPainter::Update(const TextSnapshot& s) {
  std::string out;
  size_t n = s.graphics ? 0 : size_t(std::max(0, s.cols)) * size_t(std::max(0, s.rows));
  bool full = !valid_ || s.cols != cols_ || s.rows != rows_ || s.graphics != graphics_ ||
              s.blinkEnabled != blink_ || s.mono != mono_;
  bool drew = false;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    cols_ = s.cols;
    rows_ = s.rows;
    graphics_ = s.graphics;
    blink_ = s.blinkEnabled;
    mono_ = s.mono;
    cells_.assign(n, 0);
    valid_ = true;
    drew = true;
    if (s.graphics) {
      out += "\x1b[1;1H[graphics mode: not shown on a text terminal]";
    }
  }
  int attr = -1;
  int atRow = -1, atCol = -1;  // where the terminal cursor is, if known
  auto cellAt = [&](size_t i) { return i < s.cells.size() ? s.cells[i] : uint16_t(0x0720); };
  for (int row = 0; n && row < s.rows; ++row) {
    size_t base = size_t(row) * size_t(s.cols);
    for (int col = 0; col < s.cols; ++col) {
      if (!full && cellAt(base + size_t(col)) == cells_[base + size_t(col)]) continue;
      // A run of changed cells; short stretches of unchanged ones inside it
      // are sent again, which is cheaper than moving the cursor over them.
      int end = col + 1, last = col;
      while (end < s.cols && end - last <= kGapToBridge) {
        if (full || cellAt(base + size_t(end)) != cells_[base + size_t(end)]) last = end;
        ++end;
      }
      for (int c = col; c <= last; ++c) {
        uint16_t cell = cellAt(base + size_t(c));
        cells_[base + size_t(c)] = cell;
        if (row != atRow || c != atCol) Cup(out, row, c);
        if (CellAttr(cell) != attr) {
          attr = CellAttr(cell);
          out += AttributeSgr(uint8_t(attr), s.blinkEnabled, s.mono);
        }
        char32_t u = Cp437ToUnicode(CellChar(cell));
        AppendUtf8(out, u);
        atRow = row;
        atCol = WidthUncertain(u) || c + 1 >= s.cols ? -1 : c + 1;
      }
      drew = true;
      col = last;
    }
  }
  bool visible = s.cursorVisible && !s.graphics && s.cursorCol >= 0 && s.cursorCol < s.cols &&
                 s.cursorRow >= 0 && s.cursorRow < s.rows;
  if (drew || visible != cursorVisible_ || s.cursorCol != cursorCol_ || s.cursorRow != cursorRow_) {
    if (drew) out += "\x1b[0m";
    if (visible) {
      Cup(out, s.cursorRow, s.cursorCol);
      out += "\x1b[?25h";
    } else {
      out += "\x1b[?25l";
    }
    cursorVisible_ = visible;
    cursorCol_ = s.cursorCol;
    cursorRow_ = s.cursorRow;
  }
  // The cursor stays hidden while cells are drawn, so it does not flicker over them.
  if (drew) out.insert(0, "\x1b[?25l");
  return out;
}

}  // namespace pc::host
