// The editor screen: menu bar, text rows and status line, cursor movement over
// lines (a folded block counting as one), and the commands that edit the line.
#include <algorithm>

#include "interp/interp.h"

namespace zel::editor {

namespace {

// '|' stands for the vertical bar B3h; '_' marks the hot letter after it.
constexpr const char* kMenuBarInsert = "| _File |_Search| _Block|_Direct| PgUp | PgDn | _Undo |_Insert| _View | _Run";
// Without the '_' marks, each item but the last takes seven columns, bar included. MouseCommand
// divides the column by 7 to find the item, so a changed label must keep that width in both texts.
constexpr const char* kMenuBarOverwrite = "| _File |_Search| _Block|_Direct| PgUp | PgDn | _Undo |_Overwr| _View | _Run";
constexpr uint8_t kVerticalBar = 0xB3;
constexpr uint8_t kDownArrow = 0x19;
constexpr uint8_t kUpArrow = 0x18;
constexpr int kCenteringRows = 10;

std::string RightAligned(unsigned value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

}  // namespace

// --- marks ---------------------------------------------------------------------------

void LineMarks::LineInserted(int32_t line) {
  for (int m = kBlockStart; m <= 8; ++m) {
    int16_t v = Get(m);
    // A negative mark is unset. A mark on the insertion line itself moves too, because its text
    // moves down: inserting at 5 turns 5 into 6.
    if (v >= 0 && v >= line) Set(m, v + 1);
  }
}

void LineMarks::LineDeleted(int32_t line) {
  for (int m = kBlockStart; m <= 8; ++m) {
    int16_t v = Get(m);
    // Only marks below the deleted line move; a mark on that line stays and then names the line
    // that follows.
    if (v >= 0 && v > line) Set(m, v - 1);
  }
}

void Editor::GoToMark(int mark) {
  int16_t line = marks.Get(mark);
  if (line >= 0) GoToLine(line);
}

// --- the edit buffer -------------------------------------------------------------------

void Editor::BoundEditBuffer() {
  if (editBuffer.size() > store::kEditBufferChars) editBuffer.resize(store::kEditBufferChars);
  if (editColumn > store::kEditBufferChars) editColumn = store::kEditBufferChars;
}

void Editor::CutTrailingBlanks() {
  size_t end = editBuffer.find_last_not_of(' ');
  editBuffer.resize(end == std::string::npos ? 0 : end + 1);
}

bool Editor::LineIsBlank() const { return editBuffer.find_first_not_of(' ') == std::string::npos; }

// --- folded blocks and visible lines ------------------------------------------------------

unsigned Editor::BlockOfLine(uint16_t line) const {
  const store::ProgramStore& ps = z_.store;
  uint32_t first = 0;
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    first += ps.Entry(b).lines;
    if (line < first) return b;
  }
  return ps.LastBlockIndex();
}

// Maps a line hidden in a fold to the fold's first line, the one that is shown; other lines map to
// themselves. Block 0 is never treated as folded.
uint16_t Editor::HeaderOfFoldedLine(uint16_t line) const {
  const store::ProgramStore& ps = z_.store;
  if (line >= ps.LineCount()) return line;
  uint32_t first = 0;
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    uint32_t lines = ps.Entry(b).lines;
    if (line < first + lines) return (b != 0 && ps.Entry(b).Folded()) ? static_cast<uint16_t>(first) : line;
    first += lines;
  }
  return line;
}

uint16_t Editor::AfterFoldedBlock(uint16_t line) const {
  const store::ProgramStore& ps = z_.store;
  if (line >= ps.LineCount()) return ps.LineCount();
  uint32_t first = 0;
  for (unsigned b = 0; b <= ps.LastBlockIndex(); ++b) {
    uint32_t lines = ps.Entry(b).lines;
    if (line < first + lines) {
      // Only the first line of a fold jumps over the block. A line inside it steps by one, so
      // callers start from a visible line.
      if (b != 0 && ps.Entry(b).Folded() && line == first) return static_cast<uint16_t>(first + lines);
      return static_cast<uint16_t>(line + 1);
    }
    first += lines;
  }
  return static_cast<uint16_t>(line + 1);
}

// Counts rows, not stored lines, as a fold takes one step. The result can be LineCount, the
// position after the last line, where the cursor may stand.
uint16_t Editor::StepVisibleLines(uint16_t from, int count) const {
  uint16_t n = from;
  for (int k = 0; k < count && n < z_.store.LineCount(); ++k) n = AfterFoldedBlock(n);
  return std::min(n, z_.store.LineCount());
}

// Gives -1 for a line above the window. A line below it gets a row past the last one, so callers
// must test both ends. A line hidden in a fold gets the row of the fold's first line, because the
// walk stops when the next step would pass it.
int Editor::DisplayRowOfLine(uint16_t n) const {
  if (n < topLine) return -1;
  int rows = 0;
  uint16_t l = topLine;
  while (l < n && l < z_.store.LineCount()) {
    uint16_t next = AfterFoldedBlock(l);
    if (next > n) break;
    l = next;
    ++rows;
  }
  return rows;
}

// --- text, rows and colours -------------------------------------------------------------------

std::string Editor::LineText(uint16_t line) {
  store::ProgramStore& ps = z_.store;
  // This moves the store's located line, so code that draws rows must locate or fetch again before
  // it relies on the store's position.
  ps.LocateLine(line);
  std::string text = ps.ExpandLineText();
  if (ps.LineInBlock() == 0 && ps.CurrentBlock() != 0 && ps.Entry(ps.CurrentBlock()).Folded()) text = "> " + text;
  if (text.size() > store::kEditBufferChars) text.resize(store::kEditBufferChars);
  return text;
}

uint8_t Editor::LineColour(uint16_t line) const {
  const EditorColours& c = z_.settings.editorColours;
  int16_t start = marks.Get(LineMarks::kBlockStart), end = marks.Get(LineMarks::kBlockEnd);
  if (start >= 0 && end >= 0 && start <= line && line < end) return c[2];
  return c[0];
}

void Editor::DrawTextRow(int row, uint16_t line) {
  TextScreen& t = z_.text;
  // Screen row 0 holds the menu bar, so text row 0 is screen row 1.
  t.SetPosition(0, row + 1);
  t.SetAttribute(LineColour(line));
  t.PutText(LineText(line));
  t.ClearToLineEnd();
}

void Editor::SetTextCursor(int row, int column) { z_.text.SetPosition(column, row + 1); }

void Editor::PrintAt(int row, int column, const std::string& text) {
  SetTextCursor(row, column);
  z_.text.PutText(text);
}

// --- menu bar and status line ------------------------------------------------------------------

void Editor::DrawMenuBar() {
  TextScreen& t = z_.text;
  const EditorColours& c = z_.settings.editorColours;
  t.SetPosition(0, 0);
  for (const char* p = insertMode ? kMenuBarInsert : kMenuBarOverwrite; *p; ++p) {
    if (*p == '_' && p[1]) {
      ++p;
      t.SetAttribute(c[4]);
      t.PutText(std::string(1, *p));
      continue;
    }
    t.MenuColour();
    uint8_t ch = *p == '|' ? kVerticalBar : static_cast<uint8_t>(*p);
    t.PutText(std::string(1, static_cast<char>(ch)));
  }
  t.MenuColour();
  t.ClearToLineEnd();
  if (t.ClockHooked()) {
    std::array<char, 8> clock = t.ClockText();
    t.SetPosition(kClockColumn, 0);
    t.PutText(std::string(clock.begin(), clock.end()));
  }
  t.PutCell(78, 0, kDownArrow, c[1]);
  t.PutCell(79, 0, kUpArrow, c[1]);

  int status = t.Rows() - 1;
  t.SetPosition(0, status);
  t.MenuColour();
  t.ClearToLineEnd();
  t.SetPosition(10, status);
  t.PutText(editorFileName);
  // The status row has just been cleared; -1 matches no line, so StatusFields writes the line
  // number again.
  lastShownLine_ = -1;
  StatusFields();
  t.TextColour();
}

void Editor::ShowProgramName() {
  editorFileName = z_.settings.defaultProgramName;
  DrawMenuBar();
}

void Editor::ShowNameOnStatusLine() {
  TextScreen& t = z_.text;
  t.SetPosition(10, t.Rows() - 1);
  t.MenuColour();
  t.PutText(editorFileName);
  t.ClearToLineEnd();
  lastShownLine_ = -1;
}

void Editor::StatusMessage(const std::string& text) {
  TextScreen& t = z_.text;
  t.SetPosition(10, t.Rows() - 1);
  t.MenuColour();
  t.PutText(text);
  t.ClearToLineEnd();
}

void Editor::StatusFields() {
  TextScreen& t = z_.text;
  int status = t.Rows() - 1;
  uint8_t saved = t.Attribute();
  t.MenuColour();
  // The line number is written only when it changes, while column and size are written on every
  // call. Code that overwrites the number must reset lastShownLine_.
  if (lastShownLine_ != currentLine) {
    t.SetPosition(0, status);
    t.PutText(RightAligned(currentLine, 5));
    lastShownLine_ = currentLine;
  }
  const store::BlockEntry& e = z_.store.Entry(BlockOfLine(currentLine));
  // Rounds up to whole KB in units of 4 bytes: 1024 bytes give (256 + 255) / 256 = 1, 1028 bytes
  // give (257 + 255) / 256 = 2.
  unsigned kb = (e.AllocBytes() / 4u + 255u) / 256u;
  t.SetPosition(78, status);
  t.PutText(RightAligned(kb, 2));
  t.SetPosition(5, status);
  t.PutText(RightAligned(editColumn, 4) + " ");
  t.SetAttribute(saved);
}

// --- scrolling and redrawing -------------------------------------------------------------------------

void Editor::UpdateScreenAndStatus() {
  TextScreen& t = z_.text;
  // A column past the buffer (a deep indentation, a stray closing line) is cut
  // to 240 here too, so the padding below never passes the buffer.
  BoundEditBuffer();
  int last = t.TextRows() - 1;
  int row = DisplayRowOfLine(currentLine);
  // The cursor stands one visible line above the window, so a single inserted row is enough.
  // Longer moves need RedrawText.
  if (row < 0 && StepVisibleLines(currentLine, 1) == topLine) {
    t.SetPosition(0, 1);
    t.InsertTextRow();
    topLine = currentLine;
    row = 0;
  }
  if (row > last) {
    topLine = StepVisibleLines(topLine, 1);
    t.SetPosition(0, 1);
    t.DeleteTextRow();
    uint16_t bottom = StepVisibleLines(topLine, last);
    // The current line is left out here because it is drawn below from the edit buffer, which may
    // differ from the stored text.
    if (bottom < z_.store.LineCount() && bottom != currentLine) {
      DrawTextRow(last, bottom);
    }
    row = last;
  }
  int width = t.Width();
  int column = editColumn, scroll = scrollColumn;
  // At width 80, column 80 scrolls by 5 and puts the cursor on screen column 75. Going back, the
  // scroll returns to 0 only below column 75; further right, a cursor left of the visible part
  // gets 8 columns of context.
  if (column - scroll >= width) scroll = column - width + 5;
  if (column < width - 5) scroll = 0;
  if (column < scroll) scroll = column - 8;
  scrollColumn = static_cast<uint16_t>(std::max(scroll, 0));
  if (row >= 0) {
    cursorRow_ = row;
    t.SetPosition(0, row + 1);
    t.SetAttribute(LineColour(currentLine));
    if (scrollColumn < editBuffer.size()) t.PutText(std::string_view(editBuffer).substr(scrollColumn));
    t.ClearToLineEnd();
  }
  StatusFields();
  // Padding comes after drawing and brings the buffer up to the cursor column, so an edit there
  // has text to work on.
  if (editBuffer.size() < editColumn) editBuffer.resize(editColumn, ' ');
}

void Editor::RedrawText() {
  TextScreen& t = z_.text;
  int last = t.TextRows() - 1;
  int row = DisplayRowOfLine(currentLine);
  if (row < 0 || row > last) {
    uint16_t top = HeaderOfFoldedLine(currentLine);
    // Puts up to ten visible lines above the current one; each step back lands on a fold's first
    // line, so a fold counts as one.
    for (int k = 0; k < kCenteringRows && top > 0; ++k) top = HeaderOfFoldedLine(static_cast<uint16_t>(top - 1));
    topLine = top;
  }
  uint16_t line = topLine;
  for (int r = 0; r <= last; ++r) {
    if (line < z_.store.LineCount()) {
      DrawTextRow(r, line);
      line = AfterFoldedBlock(line);
    } else {
      t.SetPosition(0, r + 1);
      t.TextColour();
      t.ClearToLineEnd();
    }
  }
  // Drawing the rows moved the store's position. The fetch also reloads the edit buffer, so a
  // changed line must be committed before this method runs.
  z_.store.FetchLine(currentLine);
}

void Editor::GoToLine(int32_t n) {
  z_.store.CommitEditLine();
  // The line is committed even when the target is refused. n may equal LineCount, the position
  // after the last line.
  if (n < 0 || n > z_.store.LineCount()) return;
  auto target = HeaderOfFoldedLine(static_cast<uint16_t>(n));
  int row = DisplayRowOfLine(target);
  // A target on the bottom row counts as out of view too, so the window is placed anew around it.
  if (row < 0 || row >= z_.text.TextRows() - 1) {
    uint16_t top = target;
    for (int k = 0; k < kCenteringRows && top > 0; ++k) top = HeaderOfFoldedLine(static_cast<uint16_t>(top - 1));
    topLine = top;
  }
  SetCurrentLine(target);
  RedrawText();
}

// Clamps a number out of range, where GoToLine refuses it. It neither redraws nor maps a hidden
// line to its fold, so callers pass a visible line.
void Editor::SetCurrentLine(int32_t n) {
  z_.store.CommitEditLine();
  if (n < 0) n = 0;
  currentLine = static_cast<uint16_t>(std::min<int32_t>(n, z_.store.LineCount()));
  z_.store.FetchLine(currentLine);
}

// --- cursor and paging ------------------------------------------------------------------------------------

void Editor::CursorLeft() {
  if (editColumn > 0) --editColumn;
}

void Editor::CursorRight() {
  // Moving past the text appends a blank, until the buffer is full; the column then stops at the
  // limit.
  if (editColumn >= editBuffer.size() && editBuffer.size() < store::kEditBufferChars) editBuffer += ' ';
  editColumn = static_cast<uint16_t>(std::min<size_t>(editColumn + 1u, store::kEditBufferChars));
}

void Editor::LineStart() { editColumn = 0; }

void Editor::LineEnd() {
  CutTrailingBlanks();
  editColumn = static_cast<uint16_t>(editBuffer.size());
}

void Editor::TabCommand() {
  if (editColumn >= store::kEditBufferChars) return;
  // Moves at least once, so column 5 goes to 8 and column 8 to 16.
  do {
    CursorRight();
  } while (editColumn % 8 != 0 && editColumn < store::kEditBufferChars);
}

void Editor::CursorUp() {
  z_.store.CommitEditLine();
  if (currentLine == 0) return;
  // The line above may be the last of a fold; the cursor then lands on the fold's first line.
  currentLine = HeaderOfFoldedLine(static_cast<uint16_t>(currentLine - 1));
  z_.store.FetchLine(currentLine);
}

void Editor::CursorDown() {
  z_.store.CommitEditLine();
  // From an empty line with no line below, the cursor stays, so it does not wander past the end.
  if (editBuffer.empty() && currentLine + 1u >= z_.store.LineCount()) return;
  if (currentLine >= z_.store.LineCount()) return;
  currentLine = AfterFoldedBlock(currentLine);
  z_.store.FetchLine(currentLine);
}

void Editor::PageUp() {
  z_.store.CommitEditLine();
  if (topLine == 0) {
    currentLine = 0;
    z_.store.FetchLine(0);
    RedrawText();
    return;
  }
  int row = std::max(DisplayRowOfLine(currentLine), 0);
  uint16_t top = topLine;
  // One row less than the window, so a line of the old page stays visible. The cursor keeps its
  // row, found before topLine changes.
  for (int k = 0; k < z_.text.TextRows() - 1 && top > 0; ++k) top = HeaderOfFoldedLine(static_cast<uint16_t>(top - 1));
  topLine = top;
  currentLine = StepVisibleLines(topLine, row);
  z_.store.FetchLine(currentLine);
  RedrawText();
}

void Editor::PageDown() {
  z_.store.CommitEditLine();
  int row = std::max(DisplayRowOfLine(currentLine), 0);
  topLine = StepVisibleLines(topLine, z_.text.TextRows() - 1);
  currentLine = StepVisibleLines(topLine, row);
  z_.store.FetchLine(currentLine);
  RedrawText();
}

void Editor::GoToProgramStart() {
  if (currentLine == 0) return;
  topLine = 0;
  SetCurrentLine(0);
  RedrawText();
}

void Editor::GoToProgramEnd() { GoToLine(z_.store.LineCount()); }

void Editor::UndoLine() { z_.store.FetchLine(currentLine); }

// --- editing the line -------------------------------------------------------------------------------------------

void Editor::InsertCharacter(uint8_t c) {
  if (editColumn >= store::kEditBufferChars) return;
  if (editBuffer.size() < editColumn) editBuffer.resize(editColumn, ' ');
  // Overwrite mode also inserts at the end of the text, where there is no character to replace.
  if (insertMode || editColumn >= editBuffer.size()) {
    editBuffer.insert(editBuffer.begin() + editColumn, static_cast<char>(c));
  } else {
    editBuffer[editColumn] = static_cast<char>(c);
  }
  // In a full buffer an insertion pushes the last character out: 241 characters are cut back to
  // 240.
  BoundEditBuffer();
  ++editColumn;
  lineChanged = true;
}

void Editor::DeleteCommand() {
  // On a blank line the key removes the whole line.
  if (LineIsBlank()) {
    DeleteLineCommand();
    return;
  }
  if (editColumn < editBuffer.size()) {
    editBuffer.erase(editColumn, 1);
    lineChanged = true;
  }
}

void Editor::BackspaceCommand() {
  // Only a blank line with the cursor in column 0 or 1 is removed. Otherwise the cursor steps back
  // one column and takes a character with it if one is there.
  if (!LineIsBlank() || editColumn >= 2) {
    if (editColumn > 0) {
      --editColumn;
      if (editColumn < editBuffer.size()) editBuffer.erase(editColumn, 1);
      lineChanged = true;
    }
    return;
  }
  DeleteLineCommand();
  // After the deletion currentLine names the following line, so the line before it is one up.
  if (currentLine > 0) {
    CursorUp();
    LineEnd();
  }
}

void Editor::InsertKeyCommand() {
  if (insertMode) {
    InsertEmptyLineCommand();
    return;
  }
  if (editColumn >= store::kEditBufferChars) return;
  if (editBuffer.size() < editColumn) editBuffer.resize(editColumn, ' ');
  editBuffer.insert(editBuffer.begin() + editColumn, ' ');
  BoundEditBuffer();
  ++editColumn;
  lineChanged = true;
}

void Editor::KillToLineEnd() {
  // With nothing but blanks to the right, nothing is cut and the text killed earlier is kept.
  if (editColumn >= editBuffer.size() || editBuffer.find_first_not_of(' ', editColumn) == std::string::npos) return;
  killedText = editBuffer.substr(editColumn);
  editBuffer.resize(editColumn);
  lineChanged = true;
}

void Editor::InsertKilledText() {
  if (killedText.empty() || editColumn >= store::kEditBufferChars) return;
  if (editBuffer.size() < editColumn) editBuffer.resize(editColumn, ' ');
  size_t room = store::kEditBufferChars - editBuffer.size();
  if (room == 0) return;
  // The inserted text is cut to the room left, so none of the line is pushed out: at 235 of 240
  // characters, 5 go in. The column stays in front of it.
  editBuffer.insert(editColumn, killedText.substr(0, room));
  lineChanged = true;
}

// Changes the store and the marks together, but leaves the edit buffer and the screen to the
// caller, which must fetch the line again.
void Editor::DeleteStoredLine() {
  store::ProgramStore& ps = z_.store;
  ps.LocateLine(currentLine);
  ps.DeleteLine();
  marks.LineDeleted(currentLine);
  programChanged = true;
}

void Editor::DeleteLineCommand() {
  store::ProgramStore& ps = z_.store;
  if (currentLine >= ps.LineCount()) return;
  // An empty line leaves the clipboard as it was, so a run of deletions over empty lines keeps the
  // last text.
  if (!editBuffer.empty()) lineClipboard = editBuffer;
  auto inFoldedBlock = [&](uint16_t line) {
    if (line >= ps.LineCount()) return false;
    ps.LocateLine(line);
    unsigned b = ps.CurrentBlock();
    return b != 0 && ps.Entry(b).Folded();
  };
  // The next line is tested too, since a fold may begin right after the deleted line. This has to
  // happen before the deletion, while the line numbers still match.
  bool fold = inFoldedBlock(currentLine) || inFoldedBlock(static_cast<uint16_t>(currentLine + 1));
  DeleteStoredLine();
  if (fold) {
    // The fold now holds the line that took the deleted one's place: the next
    // line's block, or the previous block that a deleted header's body joined.
    // Block numbers may have shifted, so the block is found by that line.
    if (currentLine < ps.LineCount()) {
      ps.LocateLine(currentLine);
      ps.SetFolded(ps.CurrentBlock(), false);
    }
    // The buffer still holds the deleted line's text and GoToLine commits first, so the change
    // flag is cleared before the call.
    lineChanged = false;
    GoToLine(currentLine);
  } else {
    TextScreen& t = z_.text;
    int row = std::max(DisplayRowOfLine(currentLine), 0);
    t.SetPosition(0, row + 1);
    t.DeleteTextRow();
    int last = t.TextRows() - 1;
    uint16_t bottom = StepVisibleLines(topLine, last);
    // The scroll freed the last row. It gets a line only if the program reaches that far,
    // otherwise it is blanked.
    if (DisplayRowOfLine(bottom) == last && bottom < ps.LineCount()) {
      DrawTextRow(last, bottom);
    } else {
      t.SetPosition(0, last + 1);
      t.TextColour();
      t.ClearToLineEnd();
    }
  }
  ps.FetchLine(currentLine);
  editColumn = static_cast<uint16_t>(std::min<size_t>(editColumn, editBuffer.size()));
}

void Editor::CopyLineCommand() {
  if (!editBuffer.empty()) lineClipboard = editBuffer;
}

void Editor::PasteLineCommand() {
  z_.store.CommitEditLine();
  // The current line was committed above, since its buffer is replaced here. OpenEmptyLine leaves
  // the buffer alone, so this text becomes the content of the new line.
  editBuffer = lineClipboard;
  OpenEmptyLine();
}

void Editor::InsertEmptyLineCommand() {
  z_.store.CommitEditLine();
  editBuffer.clear();
  OpenEmptyLine();
}

void Editor::OpenEmptyLine() {
  store::ProgramStore& ps = z_.store;
  ps.LocateLine(currentLine);
  ps.InsertEmptyLine();
  marks.LineInserted(currentLine);
  programChanged = true;
  int row = DisplayRowOfLine(currentLine);
  if (row >= 0 && row < z_.text.TextRows()) {
    z_.text.SetPosition(0, row + 1);
    z_.text.InsertTextRow();
  }
  // The indentation of the line the new one stands before.
  ps.LocateLine(static_cast<uint16_t>(currentLine + 1));
  // Two columns per level: level 3 gives column 6. A negative level gives 0.
  int indent = std::clamp(2 * ps.IndentLevel(), 0, int(store::kEditBufferChars));
  editColumn = static_cast<uint16_t>(indent);
  lineChanged = true;
}

void Editor::NewLineCommand() {
  // The cursor moves down if the line is blank or the cursor is past its first character;
  // otherwise the new line opens above. With "  x", column 3 moves on and column 2 opens above.
  // This must be worked out before the column is reset.
  bool move = LineIsBlank() ||
              !(editColumn == 0 || editBuffer.find_first_not_of(' ') >= std::min<size_t>(editColumn, editBuffer.size()));
  editColumn = 0;
  z_.store.CommitEditLine();
  if (move) SetCurrentLine(currentLine + 1);
  // At the end of the program nothing is inserted, because the cursor already stands on the free
  // position there.
  if (currentLine < z_.store.LineCount()) InsertEmptyLineCommand();
}

void Editor::ToggleInsertMode() {
  insertMode = !insertMode;
  DrawMenuBar();
}

void Editor::SetInsertMode() {
  insertMode = true;
  DrawMenuBar();
}

void Editor::SetOverwriteMode() {
  insertMode = false;
  DrawMenuBar();
}

// --- marks and folds --------------------------------------------------------------------------------------------

void Editor::SetMarkByDigit() {
  uint16_t key = z_.text.GetKeyOrMouse();
  // Only the low byte of the key is looked at, and a key other than a digit is dropped without a
  // message.
  auto c = static_cast<char>(key);
  if (c >= '0' && c <= '9') SetMarkToLine(c - '0');
}

void Editor::GoToMarkByDigit() {
  uint16_t key = z_.text.GetKeyOrMouse();
  auto c = static_cast<char>(key);
  if (c >= '0' && c <= '9') GoToMark(c - '0');
}

void Editor::MarkBlockStart() {
  z_.store.CommitEditLine();
  // With no end set, the end goes right after this line or fold, so the block is complete and
  // coloured at once.
  if (marks.Get(LineMarks::kBlockEnd) < 0)
    marks.Set(LineMarks::kBlockEnd, std::min(AfterFoldedBlock(currentLine), z_.store.LineCount()));
  marks.Set(LineMarks::kBlockStart, currentLine);
  RedrawText();
}

void Editor::ToggleFold() {
  store::ProgramStore& ps = z_.store;
  ps.CommitEditLine();
  if (currentLine >= ps.LineCount()) return;
  ps.LocateLine(currentLine);
  unsigned b = ps.CurrentBlock();
  if (b == 0) return;
  // The cursor goes to the block's first line before the fold changes, because its own line may be
  // about to disappear.
  currentLine = ps.FirstLineOfBlock(b);
  ps.SetFolded(b, !ps.Entry(b).Folded());
  RedrawText();
}

void Editor::ToggleFoldFromHere() {
  store::ProgramStore& ps = z_.store;
  ps.CommitEditLine();
  unsigned here = 0;
  if (currentLine < ps.LineCount()) {
    ps.LocateLine(currentLine);
    here = ps.CurrentBlock();
  } else {
    here = ps.LastBlockIndex();
  }
  unsigned i = here == 0 ? 1 : here;
  if (i > ps.LastBlockIndex()) return;
  // The first block's state decides for the whole range, so a mix of open and folded blocks ends
  // up uniform.
  bool s = ps.Entry(i).Folded();
  for (unsigned b = i; b <= ps.LastBlockIndex(); ++b) ps.SetFolded(b, !s);
  // Needed only when folding, since opening hides nothing. In block 0 the cursor's line stays
  // visible.
  if (!s && here != 0) currentLine = ps.FirstLineOfBlock(here);
  RedrawText();
}

// --- the mouse ----------------------------------------------------------------------------------------------------

void Editor::MouseCommand() {
  TextScreen& t = z_.text;
  int column = t.MouseColumn(), row = t.MouseRow();
  if (row == -1) {
    if (column == 78 || column == 79) {
      // The arrows repeat, one line per poll, while the button is held.
      do {
        if (column == 78) {
          CursorDown();
        } else {
          CursorUp();
        }
        UpdateScreenAndStatus();
      } while (t.PollMouse() != 0);
    } else if (column % 7 != 0) {
      // Column 30 gives item 4, page up. Multiples of 7 are the bars and do nothing.
      switch (column / 7) {
        case 0: PullDownMenus(1); break;
        case 1: PullDownMenus(2); break;
        case 2: PullDownMenus(3); break;
        case 3: DirectMode(); break;
        case 4: PageUp(); break;
        case 5: PageDown(); break;
        case 6: UndoLine(); break;
        case 7: ToggleInsertMode(); break;
        case 8: ViewProgramScreen(); break;
        case 9: RunCommand(); break;
        default: break;
      }
    }
    return;
  }
  int rows = t.TextRows();
  if (row < 0 || row >= rows) return;
  if (t.MouseButtons() & 2) {
    // The right button held near the top moves up a line per poll, near the
    // bottom down; it ends when the button is released or a key waits
    // (PollMouse then reads 0). The row is read again at each poll.
    do {
      int r = t.MouseRow();
      if (r >= 0 && r <= 3) {
        CursorUp();
      } else if (r >= rows - 4 && r < rows) {
        CursorDown();
      }
      UpdateScreenAndStatus();
    } while ((t.PollMouse() & 2) != 0);
    return;
  }
  // A click below the last line selects the position after the program, as the steps stop there.
  uint16_t target = StepVisibleLines(topLine, row);
  bool moved = target != currentLine;
  SetCurrentLine(target);  // commits the line first, also when it stays
  // Other rows are drawn unscrolled, so a click on one of them counts from column 0. On the
  // current line the scroll stays and is added to the column.
  if (moved) scrollColumn = 0;
  editColumn = static_cast<uint16_t>(std::min<int>(scrollColumn + column, int(store::kEditBufferChars)));
}

}  // namespace zel::editor
