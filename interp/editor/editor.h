// The editor: the main loop with its recovery points and key dispatch, the Run
// and Test flow, the screen layout of menu bar, text rows and status line, the
// line marks, and the editing commands the keys start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::editor {

// Block start, block end and marks 0 to 9; -1 is unset.
class LineMarks {
 public:
  static constexpr int kBlockStart = -2;
  static constexpr int kBlockEnd = -1;
  LineMarks() { Reset(); }
  void Reset() { marks_.fill(-1); }
  int16_t Get(int mark) const { return marks_[Index(mark)]; }
  void Set(int mark, int32_t line) { marks_[Index(mark)] = static_cast<int16_t>(line); }
  // A line inserted or deleted at line: block limits and marks 0-8 after it
  // move with the text; mark 9 stays.
  void LineInserted(int32_t line);
  void LineDeleted(int32_t line);

 private:
  static size_t Index(int mark) { return static_cast<size_t>(mark + 2); }
  std::array<int16_t, 12> marks_{};
};

class Editor {
 public:
  explicit Editor(Interp& z) : z_(z) {}

  // --- entry and main loop ------------------------------------------------------
  void EditorEntry();
  void EditorMainLoop();
  void PrepareEditorScreen();
  // The text of PendingError: its ErrorMessageTable record, else "Error #"
  // with the sign and three digits.
  std::string ErrorMessageText() const;
  static std::string ErrorMessageText(int16_t error);
  // One key word as the key loop dispatches it; false for a key that matches
  // nothing (no screen update follows).
  bool DispatchKey(uint16_t key);

  // --- run cycle -----------------------------------------------------------------
  void RunCommand();
  int TestProgram();
  void TestCommand();
  int RunFromEditor();
  void ProgramEndAlert();
  int AskStop();

  // --- display -------------------------------------------------------------------
  void UpdateScreenAndStatus();
  void RedrawText();
  void DrawMenuBar();
  void ShowProgramName();
  void StatusFields();
  // A message at column 10 of the status line in the menu colour, rest cleared.
  void StatusMessage(const std::string& text);
  // The program name on the status line again (clears a message).
  void ShowNameOnStatusLine();
  void GoToLine(int32_t n);
  void SetCurrentLine(int32_t n);
  uint16_t StepVisibleLines(uint16_t from, int count) const;
  int DisplayRowOfLine(uint16_t n) const;
  void SetTextCursor(int row, int column);
  void PrintAt(int row, int column, const std::string& text);
  // Cuts the edit buffer to 240 characters.
  void BoundEditBuffer();
  void CutTrailingBlanks();

  // --- commands of the key tables ----------------------------------------------
  void SetMarkByDigit();
  void GoToMarkByDigit();
  void NewLineCommand();
  void BackspaceCommand();
  void EscapeKey() {}
  void KillToLineEnd();
  void InsertKilledText();
  void DeleteLineCommand();
  void PasteLineCommand();
  void InsertEmptyLineCommand();
  void TabCommand();
  void FindNextAndRedraw();
  void ExchangeNextIfFindText();
  void MarkBlockStart();
  void GoToLinePrompt();
  void ToggleInsertMode();
  void SetInsertMode();
  void SetOverwriteMode();
  void PageUp();
  void PageDown();
  void GoToProgramStart();
  void GoToProgramEnd();
  void FindNext();
  void FindCommand();
  void Exchange();
  void BlockPopup();
  void QuickPopup();
  void CursorLeft();
  void CursorRight();
  void CursorUp();
  void CursorDown();
  void LineStart();
  void LineEnd();
  void DeleteCommand();
  void InsertKeyCommand();
  void CopyLineCommand();
  void UndoLine();
  void MouseCommand();
  void FileMenu() { PullDownMenus(1); }
  void SearchMenu() { PullDownMenus(2); }
  void BlockMenu() { PullDownMenus(3); }
  void PullDownMenus(int menu);
  void QuitDialog();
  void DirectMode();
  void ViewProgramScreen();
  void ToggleFold();
  void ToggleFoldFromHere();
  void InsertCharacter(uint8_t c);
  void OpenEmptyLine();
  void SetMarkToLine(int mark) { marks.Set(mark, currentLine); }
  void GoToMark(int mark);

  // --- state -----------------------------------------------------------------------
  std::string editBuffer;        // at most 240 characters
  uint16_t editColumn = 0;       // 0..240
  uint16_t scrollColumn = 0;
  bool lineChanged = false;
  bool insertMode = true;
  uint16_t currentLine = 0;
  uint16_t topLine = 0;
  std::string lineClipboard;
  std::string killedText;
  LineMarks marks;

  int16_t pendingError = 0;
  bool restartFlag = false;
  bool protectedRun = false;
  bool structureValid = false;
  bool editedSinceRun = false;
  bool runActive = false;
  bool programChanged = false;
  bool endedByEdit = false;
  bool loadInProgress = false;

  std::string editorFileName;
  std::string programNameBuffer;
  std::string findText;
  std::vector<std::string> arguments;  // the command line as start-up kept it (argv)
  pc::FarPtr sharedWorkBuffer;
  // Set while a line is being stored: an error landing then keeps the edit.
  bool committing = false;

 private:
  void MainLoopHead();
  void SyntaxLanding();
  void KeyLoop();
  void HandleCommandLine();
  void DrawTextRow(int row, uint16_t line);
  std::string LineText(uint16_t line);
  uint8_t LineColour(uint16_t line) const;
  bool LineIsBlank() const;
  unsigned BlockOfLine(uint16_t line) const;
  uint16_t HeaderOfFoldedLine(uint16_t line) const;
  uint16_t AfterFoldedBlock(uint16_t line) const;
  void DeleteStoredLine();

  Interp& z_;
  int32_t lastShownLine_ = -1;
  int cursorRow_ = 0;          // text row of the current line
  bool runRequested_ = false;  // the command line asked for a run
  // The edit kept across an error landing (see committing).
  bool keepEdit_ = false;
  std::string keptBuffer_;
  uint16_t keptColumn_ = 0;
};

}  // namespace zel::editor
