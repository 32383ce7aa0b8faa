// The text-screen alert box, ForceExtension and FindBlockLine.
#include "interp/screen/dialogs.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "interp/interp.h"
#include "pc/bios/bda.h"

namespace zel::screen {

namespace {

constexpr size_t kMaxBoxRows = 16;  // text lines + 2

// Frame characters (code page 437): corners top-left, top-right, bottom-left,
// bottom-right, then horizontal and vertical.
struct Frame {
  // kSingleFrame and kDoubleFrame fill these fields by position, so a change of order here would
  // put the wrong characters in the corners.
  uint8_t tl, tr, bl, br, h, v;
};
constexpr Frame kSingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr Frame kDoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

constexpr uint16_t kScanLeft = 0x4B;
constexpr uint16_t kScanRight = 0x4D;

}  // namespace

// A backslash takes the next character literally, so "\|" gives a bar instead of a new line; a
// backslash at the very end is kept as text. Empty text still yields one empty line.
std::vector<std::string> SplitAlertText(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      lines.back() += text[++i];
    } else if (c == '|') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// "_Yes|_No" gives the labels "Yes" and "No", both with hotIndex 0. The marker itself is dropped,
// and the letter after it is added on the next pass, so hotIndex is the label's length at that
// moment. An underscore before a bar or at the end stays in the label.
std::vector<AlertButton> SplitAlertButtons(const std::string& buttons) {
  std::vector<AlertButton> out(1);
  for (size_t i = 0; i < buttons.size(); ++i) {
    char c = buttons[i];
    if (c == '|') {
      out.emplace_back();
    } else if (c == '_' && i + 1 < buttons.size() && buttons[i + 1] != '|') {
      AlertButton& b = out.back();
      b.hotIndex = static_cast<int>(b.label.size());
      // Clearing bit 5 folds case, 'y' (79h) to 'Y' (59h); ShowAlert masks the typed key the same
      // way before comparing.
      b.hotLetter = static_cast<uint8_t>(static_cast<uint8_t>(buttons[i + 1]) & 0xDF);
    } else {
      out.back().label += c;
    }
  }
  return out;
}

// Returns the chosen button counted from 1. The result is 0 for Esc, for any key when no button
// has a label, and when the box does not fit.
int ShowAlert(Interp& z, int, const std::string& text, int defaultButton, const std::string& buttonText) {
  pc::Memory& mem = z.m.Mem();
  const std::vector<std::string> lines = SplitAlertText(text);
  const std::vector<AlertButton> buttons = SplitAlertButtons(buttonText);
  // Empty button text still makes one button with an empty label, so count is 1 and only this flag
  // tells that there is nothing to choose.
  const bool labelled = std::any_of(buttons.begin(), buttons.end(), [](const AlertButton& b) { return !b.label.empty(); });
  const int count = static_cast<int>(buttons.size());
  int widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
  int longest = 0;
  for (const AlertButton& b : buttons) longest = std::max(longest, static_cast<int>(b.label.size()));

  // Measuring, as the box is laid out in columns and rows from 1.
  const int d = widest + 2;
  const int f = count * (longest + 3);
  // Centres the button row under wider text. With 20 columns of text and the buttons "Yes" and
  // "No", d is 22, f is 2 * 6 = 12 and g is 5.
  const int g = f < d ? (d - f) / 2 : 0;
  const int inner = std::max(d, f);
  const int rows = static_cast<int>(lines.size()) + 2;
  const int w = inner + 2;

  // The screen shown now, as the BIOS data area describes it.
  const uint8_t mode = static_cast<uint8_t>(mem.Read8(pc::bda::Linear(pc::bda::kVideoMode)) & 0x7F);
  const bool textMode = mode <= 3 || mode == 7;
  const int columns = std::max<int>(1, mem.Read16(pc::bda::Linear(pc::bda::kColumns)));
  const int screenRows = z.video.IsEgaVga() ? mem.Read8(pc::bda::Linear(pc::bda::kRowsMinus1)) + 1 : 25;
  const uint16_t segment = mode == 7 ? 0xB000 : z.video.TextSegment();
  const uint16_t pageStart = mem.Read16(pc::bda::Linear(pc::bda::kPageStart));
  // The frame takes w + 1 columns, so w equal to the screen width is already too wide. This leaves
  // before anything is drawn or saved.
  if (w >= columns || rows > static_cast<int>(kMaxBoxRows)) return 0;

  // Box cells, from 0: columns left..left+w, rows top..top+rows+2.
  const int left = std::max(0, (columns - w) / 2 - 1);
  const int top = std::max(0, (screenRows - rows) / 2 - 1);
  const int right = std::min(columns - 1, left + w);
  const int bottom = std::min(screenRows - 1, top + rows + 2);
  auto cellAt = [&](int col, int row) {
    return pc::FarPtr(segment, static_cast<uint16_t>(pageStart + (row * columns + col) * 2));
  };
  const uint8_t attr = z.settings.editorColours[1];
  auto put = [&](int col, int row, uint8_t ch, uint8_t a) {
    // Clipping to the box means that every cell written is also in saved, so the restore at the
    // end misses none.
    if (col < left || col > right || row < top || row > bottom) return;
    mem.Write16(cellAt(col, row), static_cast<uint16_t>(ch | (a << 8)));
  };
  auto frame = [&](int x0, int y0, int x1, int y1, const Frame& fr) {
    for (int x = x0 + 1; x < x1; ++x) {
      put(x, y0, fr.h, attr);
      put(x, y1, fr.h, attr);
    }
    for (int y = y0 + 1; y < y1; ++y) {
      put(x0, y, fr.v, attr);
      put(x1, y, fr.v, attr);
    }
    put(x0, y0, fr.tl, attr);
    put(x1, y0, fr.tr, attr);
    put(x0, y1, fr.bl, attr);
    put(x1, y1, fr.br, attr);
  };

  // The cells under the box are kept and put back afterwards.
  std::vector<uint16_t> saved;
  // In graphics modes nothing is drawn and saved stays empty, but the key and mouse loop below
  // still runs and returns a choice.
  if (textMode) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) saved.push_back(mem.Read16(cellAt(x, y)));
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) put(x, y, ' ', attr);
    frame(left, top, right, bottom, kDoubleFrame);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int row = top + 1 + static_cast<int>(i);
      for (size_t k = 0; k < lines[i].size(); ++k)
        put(left + 2 + static_cast<int>(k), row, static_cast<uint8_t>(lines[i][k]), attr);
    }
  }
  const int buttonRow = top + 1 + static_cast<int>(lines.size());
  const int firstSlot = left + 1 + g;
  // A button frame is longest + 2 wide and a slot one more, which leaves a blank column between
  // buttons. With left 27, g 5 and longest 3, the slots start at 33 and 39 and the frames cover
  // 34-38 and 40-44.
  auto slotColumn = [&](int b) { return firstSlot + (b - 1) * (longest + 3); };
  auto drawButtons = [&](int selected) {
    // All buttons are redrawn each time, so the one that loses the selection gets its single frame
    // back.
    if (!textMode || !labelled) return;
    for (int b = 1; b <= count; ++b) {
      const int x0 = slotColumn(b) + 1;
      frame(x0, buttonRow, x0 + longest + 1, buttonRow + 2, b == selected ? kDoubleFrame : kSingleFrame);
      const AlertButton& btn = buttons[size_t(b - 1)];
      const int start = x0 + 1 + (longest - static_cast<int>(btn.label.size())) / 2;
      for (size_t k = 0; k < btn.label.size(); ++k) {
        // Flipping bit 3 of the attribute toggles the foreground intensity, so the hot letter
        // stands out on either a dim or a bright colour: 17h becomes 1Fh.
        const bool hot = static_cast<int>(k) == btn.hotIndex;
        put(start + static_cast<int>(k), buttonRow + 1, static_cast<uint8_t>(btn.label[k]),
            static_cast<uint8_t>(hot ? attr ^ 0x08 : attr));
      }
    }
  };

  // A default of 0 selects no button: Enter then returns 0, the right arrow goes to the first
  // button and the left arrow to the last.
  int current = defaultButton;
  int result = -1;
  drawButtons(current);
  while (result < 0) {
    const uint16_t key = z.text.GetKeyOrMouse();
    if (key == 0) {
      // A left-button press on one of a button's cells chooses it.
      if (!labelled || (z.text.MouseButtons() & 3) != 1) continue;
      const int col = columns < 80 ? z.text.MouseColumn() / 2 : z.text.MouseColumn();
      const int row = z.text.MouseRow() + 1;
      if (row < buttonRow || row > buttonRow + 2) continue;
      for (int b = 1; b <= count; ++b) {
        const int x0 = slotColumn(b) + 1;
        if (col >= x0 && col <= x0 + longest + 1) result = b;
      }
      continue;
    }
    if (!labelled) {
      result = 0;
      break;
    }
    const auto ch = static_cast<uint8_t>(key & 0xFF);
    const auto scan = static_cast<uint16_t>(key >> 8);
    if (ch == 13) {
      result = current;
    } else if (ch == 27) {
      result = 0;
    } else if (ch != 0) {
      // The loop stops at the first match, so when two buttons share a hot letter the leftmost
      // wins.
      for (int b = 1; b <= count && result < 0; ++b) {
        const AlertButton& btn = buttons[size_t(b - 1)];
        if (btn.hotIndex >= 0 && btn.hotLetter == (ch & 0xDF)) result = b;
      }
    }
    if (result >= 0) break;
    if (scan == kScanLeft) {
      current = current > 1 && current <= count ? current - 1 : count;
    } else if (scan == kScanRight) {
      current = current >= 1 && current < count ? current + 1 : 1;
    }
    drawButtons(current);
  }

  if (textMode) {
    size_t i = 0;
    // Must walk the cells row by row in the same order as the saving loop, since saved holds no
    // positions.
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) mem.Write16(cellAt(x, y), saved[i++]);
  }
  return result;
}

// ext includes its dot. A name without an extension gets ext appended; one whose extension is
// neither ZEL nor LST is returned unchanged.
std::string ForceExtension(const std::string& path, const std::string& ext) {
  std::string out = path;
  size_t dot = std::string::npos;
  for (size_t i = out.size(); i-- > 0;) {
    char c = out[i];
    // Stops at the last path separator or drive colon, so the dot in "A.B\FILE" is not taken for
    // an extension.
    if (c == '\\' || c == ':') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  if (dot == std::string::npos) return out + ext;
  auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  std::string have;
  for (size_t i = dot + 1; i < out.size(); ++i) have += up(out[i]);
  // Only the first two letters are compared, without regard to case, so a differing third letter
  // is kept.
  if (have.size() >= 2 && ext.size() >= 3 && have[0] == up(ext[1]) && have[1] == up(ext[2])) return out;
  if (ext.size() < 3) return out;
  if (have == "ZEL" || have == "LST") {
    out[dot + 1] = ext[1];
    out[dot + 2] = ext[2];
    // The third letter follows from the old extension: "A.ZEL" with ".LST" becomes "A.LST", and
    // "A.LST" with ".ZEL" becomes "A.ZEL".
    out[dot + 3] = have == "ZEL" ? 'T' : 'L';
  }
  return out;
}

// Finds the block by segment, then its first entry at or past address.off, and returns the lines
// of earlier blocks plus that entry's index less 1. With 10 earlier lines and a hit at entry 3,
// count reaches 14 and the result is 12. codeOffset may be null and is written only on a hit.
int32_t FindBlockLine(Interp& z, pc::FarPtr address, uint16_t* codeOffset) {
  const store::ProgramStore& ps = z.store;
  int32_t count = 0;
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    const store::BlockEntry& e = ps.Entry(b);
    // A null block can never match, even for segment 0, but its lines still count.
    if (e.block.IsNull() || e.block.seg != address.seg) {
      count += e.lines;
      continue;
    }
    for (unsigned j = 0; j < unsigned(e.lines) + 2u; ++j) {
      ++count;
      uint16_t off = ps.EntryCodeOffset(b, j);
      if (off >= address.off) {
        if (codeOffset) *codeOffset = off;
        return count - 2;
      }
    }
    return -1;
  }
  return -1;
}

}  // namespace zel::screen
