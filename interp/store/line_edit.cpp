// The store's side of the editor: expanding the current line, fetching a line
// into the EditBuffer and committing the edited line.
#include <algorithm>

#include "interp/interp.h"
#include "interp/store/line_codec.h"

namespace zel::store {

// Moves one program line between the block store and the EditBuffer. A fetch locates the line and
// expands its stored bytes; a commit checks the edited text, compresses it, stores it and fetches
// it back, so the editor shows the normalized form. The methods share the store's cursor
// (current_, lineInBlock_), which LocateLine must set before the line is read or replaced.
std::string ProgramStore::ExpandLineText() {
  if (lineCount_ == 0 || lineInBlock_ >= table_[current_].lines || table_[current_].block.IsNull()) return {};
  int level = indentLevel_;
  uint8_t kind = EntryKind(current_, lineInBlock_);
  // Such a line stands one level further out than its body: at level 2 it gets 2 blanks, not 4.
  if (kind == kClosesStructure || kind == kReopensStructure) --level;
  return ExpandStoredText(LineTextBytes(current_, lineInBlock_), level, z_.names);
}

void ProgramStore::FetchLine(uint16_t n) {
  editor::Editor& ed = z_.editor;
  LocateLine(n);
  if (n < lineCount_) {
    ed.editBuffer = ExpandLineText();
    if (lineInBlock_ == 0 && table_[current_].Folded()) ed.editBuffer = "> " + ed.editBuffer;
    ed.BoundEditBuffer();
  } else {
    ed.editBuffer.clear();
  }
  ed.lineChanged = false;
}

void ProgramStore::CommitEditLine() {
  editor::Editor& ed = z_.editor;
  ed.ShowNameOnStatusLine();
  z_.text.TextColour();
  ed.CutTrailingBlanks();
  if (ed.lineChanged) {
    if (!ed.editedSinceRun) {
      z_.engine.ClearVariables();
      ed.editedSinceRun = true;
    }
    ed.marks.Set(0, ed.currentLine);
    // A refused line leaves here as an exception, before ReplaceLine or InsertLine can run.
    z_.checker.CheckLine(ed.editBuffer);
    const CheckResult& checked = z_.checker.Result();
    StoredLine line;
    line.text = CompressLineText(checked.text, checked.names);
    line.code = checked.code;
    line.kind = checked.kind;
    line.blockHeader = checked.blockHeader;
    LocateLine(ed.currentLine);
    ed.committing = true;
    if (ed.currentLine < lineCount_) {
      ReplaceLine(line);
    } else {
      InsertLine(line);
    }
    ed.committing = false;
    ed.programChanged = true;
    ed.structureValid = false;
  } else {
    LocateLine(ed.currentLine);
    // An unchanged line needs a new fetch and redraw only when it was scrolled sideways.
    if (ed.scrollColumn == 0) return;
  }
  // The redraw runs with both at 0; the saved values return afterwards.
  uint16_t column = ed.editColumn, scroll = ed.scrollColumn;
  ed.editColumn = 0;
  ed.scrollColumn = 0;
  FetchLine(ed.currentLine);
  if (table_[current_].Folded()) {
    SetFolded(current_, false);
    ed.RedrawText();
  }
  ed.UpdateScreenAndStatus();
  ed.editColumn = column;
  ed.scrollColumn = scroll;
}

}  // namespace zel::store
