// The editor's entry with its recovery points, the main loop, the key dispatch
// tables and the Run, Test and Stop flow.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/listing.h"
#include "interp/store/program_file.h"
#include "interp/store/structure_pass.h"

namespace zel::editor {

namespace {

using Command = void (Editor::*)();

// Pairs the low byte of a key word with the Editor method DispatchKey calls through a member
// pointer. The table is searched from the top, so an earlier row wins over a later one with the
// same character.
struct ControlKey {
  uint8_t character;
  Command command;
};

// The counterpart for key words whose low byte is 0, matched by the high byte. Several scan codes
// may share one command, as F10 and Alt-R do.
struct ScanKey {
  uint8_t scan;
  Command command;
};

// Looked up by the character of keys that carry one (first match).
constexpr ControlKey kControlTable[] = {
    {0x01, &Editor::SetMarkByDigit},          // Ctrl-A
    {0x13, &Editor::GoToMarkByDigit},         // Ctrl-S
    {0x0D, &Editor::NewLineCommand},          // Enter
    {0x0A, &Editor::NewLineCommand},          // Ctrl-J
    {0x08, &Editor::BackspaceCommand},        // Backspace
    {0x1B, &Editor::EscapeKey},               // Esc: no effect
    {0x10, &Editor::KillToLineEnd},           // Ctrl-P
    {0x0F, &Editor::InsertKilledText},        // Ctrl-O
    {0x19, &Editor::DeleteLineCommand},       // Ctrl-Y
    {0x15, &Editor::PasteLineCommand},        // Ctrl-U
    {0x0E, &Editor::InsertEmptyLineCommand},  // Ctrl-N
    {0x09, &Editor::TabCommand},              // Tab
    {0x0C, &Editor::FindNextAndRedraw},       // Ctrl-L
    {0x05, &Editor::ExchangeNextIfFindText},  // Ctrl-E
    {0x02, &Editor::MarkBlockStart},          // Ctrl-B
    {0x07, &Editor::GoToLinePrompt},          // Ctrl-G
    {0x16, &Editor::ToggleInsertMode},        // Ctrl-V
    {0x12, &Editor::PageUp},                  // Ctrl-R
    {0x03, &Editor::PageDown},                // Ctrl-C
    {0x1A, &Editor::GoToProgramEnd},          // Ctrl-Z
    {0x06, &Editor::FindNext},                // Ctrl-F
    {0x0B, &Editor::BlockPopup},              // Ctrl-K
    {0x11, &Editor::QuickPopup},              // Ctrl-Q
};
static_assert(std::size(kControlTable) == 23);

// Looked up by the scan code of keys without a character (first match).
constexpr ScanKey kScanTable[] = {
    {0x4B, &Editor::CursorLeft},          // Left
    {0x4D, &Editor::CursorRight},         // Right
    {0x48, &Editor::CursorUp},            // Up
    {0x50, &Editor::CursorDown},          // Down
    {0x49, &Editor::PageUp},              // PgUp
    {0x51, &Editor::PageDown},            // PgDn
    {0x47, &Editor::LineStart},           // Home
    {0x4F, &Editor::LineEnd},             // End
    {0x53, &Editor::DeleteCommand},       // Del
    {0x3B, &Editor::FileMenu},            // F1
    {0x3C, &Editor::SearchMenu},          // F2
    {0x3D, &Editor::BlockMenu},           // F3
    {0x56, &Editor::QuitDialog},          // Shift-F3
    {0x3E, &Editor::DirectMode},          // F4
    {0x3F, &Editor::PageUp},              // F5
    {0x40, &Editor::PageDown},            // F6
    {0x43, &Editor::ViewProgramScreen},   // F9
    {0x44, &Editor::RunCommand},          // F10
    {0x52, &Editor::InsertKeyCommand},    // Ins
    {0x00, &Editor::MouseCommand},        // mouse press
    {0x26, &Editor::FindCommand},         // Alt-L
    {0x12, &Editor::Exchange},            // Alt-E
    {0x21, &Editor::FileMenu},            // Alt-F
    {0x30, &Editor::BlockMenu},           // Alt-B
    {0x77, &Editor::GoToProgramStart},    // Ctrl-Home
    {0x16, &Editor::UndoLine},            // Alt-U
    {0x75, &Editor::GoToProgramEnd},      // Ctrl-End
    {0x1F, &Editor::SearchMenu},          // Alt-S
    {0x13, &Editor::RunCommand},          // Alt-R
    {0x2F, &Editor::ViewProgramScreen},   // Alt-V
    {0x17, &Editor::SetInsertMode},       // Alt-I
    {0x18, &Editor::SetOverwriteMode},    // Alt-O
    {0x42, &Editor::ToggleInsertMode},    // F8
    {0x41, &Editor::UndoLine},            // F7
    {0x10, &Editor::ToggleFold},          // Alt-Q
    {0x11, &Editor::ToggleFoldFromHere},  // Alt-W
    {0x20, &Editor::DirectMode},          // Alt-D
    {0x5D, &Editor::TestCommand},         // Shift-F10
    {0x14, &Editor::TestCommand},         // Alt-T
    {0x85, &Editor::ToggleFold},          // F11
    {0x86, &Editor::ToggleFoldFromHere},  // F12
    {0x0E, &Editor::UndoLine},            // Alt-Backspace
    {0x93, &Editor::DeleteLineCommand},   // Ctrl-Del
    {0xA3, &Editor::CopyLineCommand},     // Alt-Del
    {0xA2, &Editor::PasteLineCommand},    // Alt-Ins
    {0x92, &Editor::PasteLineCommand},    // Ctrl-Ins
};
static_assert(std::size(kScanTable) == 46);

constexpr uint16_t kSharedWorkBufferBytes = 8000;

}  // namespace

// --- recovery points ----------------------------------------------------------------

void Editor::EditorEntry() {
  // Set before the setup work starts, so an error thrown out of that work re-enters the main loop
  // without allocating the shared buffer a second time.
  bool entered = false;
  for (;;) {
    try {
      if (!entered) {
        entered = true;
        restartFlag = false;
        sharedWorkBuffer = engine::FarAlloc(z_.m, kSharedWorkBufferBytes);
        if (sharedWorkBuffer.IsNull()) z_.life.ShutDown(-8);
        z_.store.ResizeVariableAreas();
      }
      EditorMainLoop();
    } catch (const RestartTrapJump&) {
      // Tells PrepareEditorScreen to skip EnterEditorScreen on the next pass; that function clears
      // the flag again, so it covers one restart only.
      restartFlag = true;
    } catch (const ErrorTrapJump& e) {
      // The error is only recorded here. MainLoopHead shows it on the next pass, once the stack is
      // unwound. runActive is reset because the throw skips the end of RunFromEditor, and the next
      // run must set up its screen and variables afresh.
      pendingError = e.error;
      restartFlag = false;
      runActive = false;
      // An error while storing the edited line keeps that line in the buffer.
      if (committing) {
        // The copy is needed because the next MainLoopHead resets editColumn and would otherwise
        // refill editBuffer from the store.
        keepEdit_ = true;
        keptBuffer_ = editBuffer;
        keptColumn_ = editColumn;
      }
      committing = false;
    } catch (const SyntaxTrapJump&) {
      // A syntax error outside every SyntaxTrap starts the loop again.
    }
  }
}

// Runs at every entry to the main loop, outside that loop's own syntax handler, so a
// SyntaxTrapJump from here travels up to EditorEntry. The alert comes before the screen is
// rebuilt, and the status message after it, since the redraw would come over it.
void Editor::MainLoopHead() {
  // 1. The pending error's alert (not for 0 and not for -128).
  if ((pendingError & 0x7F) != 0) {
    // An error that arrives while a load is under way ends the load. With -8 the program store is
    // emptied as well, before anything is drawn from it; other errors leave the store as it is.
    if (loadInProgress) {
      loadInProgress = false;
      if (pendingError == -8) z_.store.ClearProgramStore();
    }
    screen::ShowAlert(z_, 1, ErrorMessageText(), 1, "Return");
  }
  // 2.
  PrepareEditorScreen();
  // 3. The command line, the first time only.
  if (arguments.size() > 1) HandleCommandLine();
  arguments.clear();
  // 4. The failing line and the message.
  if (pendingError != 0) {
    // The cursor moves to the failing statement only if no edit is being kept, because kept text
    // belongs to the line that was current when it was stored.
    if (z_.engine.failingDuringRun && !keepEdit_) {
      int32_t line = screen::FindBlockLine(z_, z_.engine.failingStatement);
      if (line >= 0) GoToLine(line);
    }
    // Set after GoToLine, so mark 8 holds the failing line when one was found and Alt-F8 returns
    // to it. -128 (0xFF80) has its low seven bits clear: it gets no alert but does reach this
    // step.
    marks.Set(8, currentLine);
    StatusMessage(ErrorMessageText());
  }
  // 5.
  if (keepEdit_) {
    editBuffer = keptBuffer_;
    editColumn = keptColumn_;
    // The kept text is not in the store yet, so the line has to count as changed.
    lineChanged = true;
    keepEdit_ = false;
  } else if (z_.store.LineCount() == 0) {
    editBuffer.clear();
  } else {
    z_.store.FetchLine(currentLine);
  }
  // 6.
  UpdateScreenAndStatus();
}

void Editor::HandleCommandLine() {
  const Settings& s = z_.settings;
  // Taken once: a load that restarts the editor must not come back here.
  std::vector<std::string> args = std::move(arguments);
  arguments.clear();
  std::string first = args[1];
  bool run = !first.empty() && first[0] == '+';
  editorFileName = first;
  // "+demo" runs demo, "+" followed by "demo" takes the name from the next argument, and "+" alone
  // falls back to the default program name.
  if (run) {
    if (first.size() > 1) {
      editorFileName = first.substr(1);
    } else if (args.size() > 2) {
      editorFileName = args[2];
    } else {
      editorFileName = s.defaultProgramName;
      DrawMenuBar();
    }
  }
  // Stored before the load, so the request survives if loading leaves by a throw; EditorMainLoop
  // picks it up on its next entry.
  runRequested_ = run;
  std::string programName = screen::ForceExtension(editorFileName, ".ZEL");
  if (pc::crt::Stream* file = z_.crt->Open(programName, "rb")) {
    std::string head;
    z_.crt->GetS(head, kConfigLineLimit, file);
    z_.crt->Close(file);
    // A line shorter than the header is rejected first, which keeps the indexing below in range.
    // Comparison starts at index 1, so the first byte does not decide.
    bool isProgram = head.size() >= store::kProgramFileHeader.size();
    for (size_t i = 1; isProgram && i < store::kProgramFileHeader.size(); ++i)
      isProgram = static_cast<uint8_t>(head[i]) == store::kProgramFileHeader[i];
    if (isProgram) {
      store::LoadCurrentProgram(z_, programName);
      return;
    }
  }
  // Reached when the .ZEL file cannot be opened or its header does not match. The text is merged
  // as a listing, and the program then carries the default name, not the listing's.
  store::MergeListFile(z_, screen::ForceExtension(editorFileName, ".LST"));
  editorFileName = s.defaultProgramName;
  DrawMenuBar();
}

void Editor::SyntaxLanding() {
  StatusMessage("Syntax Error");
  z_.text.Beep();
  // The checker's furthest position is capped at the buffer length, so the cursor lands on the
  // text or just behind it.
  editColumn = static_cast<uint16_t>(std::min(z_.checker.FurthestPosition(), editBuffer.size()));
  UpdateScreenAndStatus();
}

void Editor::EditorMainLoop() {
  MainLoopHead();
  bool landed = false;
  for (;;) {
    try {
      // The landing is done on the next pass, inside the try block, so a further SyntaxTrapJump
      // raised by it is caught here too.
      if (landed) {
        landed = false;
        SyntaxLanding();
      }
      if (runRequested_) {
        // Cleared before the run, so a syntax error thrown out of RunCommand does not start the
        // run again.
        runRequested_ = false;
        RunCommand();
        UpdateScreenAndStatus();
      }
      z_.text.DrainKeyboard();
      KeyLoop();
    } catch (const SyntaxTrapJump&) {
      landed = true;
    }
  }
}

// Has no normal exit; control leaves it by an exception or a shutdown from a command.
void Editor::KeyLoop() {
  for (;;) {
    SetTextCursor(cursorRow_, editColumn - scrollColumn);
    z_.text.ShowCursor();
    uint16_t key = z_.text.GetKeyOrMouse();
    z_.text.HideCursor();
    if (DispatchKey(key)) {
      // A command may leave the buffer over its limit, so it is cut before the screen is drawn
      // from it.
      BoundEditBuffer();
      UpdateScreenAndStatus();
    }
  }
}

bool Editor::DispatchKey(uint16_t key) {
  auto ch = static_cast<uint8_t>(key);
  auto scan = static_cast<uint8_t>(key >> 8);
  if (ch != 0) {
    // Separates control keys from control characters entered as text. Ctrl-A arrives as 0x1E01,
    // and scan 0x1E is above 0x0D, so the command runs; character 1 with scan 0, as typed on the
    // Alt keypad, is inserted. Esc has scan 1 and needs its own test.
    bool lookUp = ch >= 0x20 || ch == 0x09 || ch == 0x0D || ch == 0x0A || key == 0x011B || scan > 0x0D;
    if (lookUp) {
      for (const ControlKey& k : kControlTable) {
        if (k.character == ch) {
          (this->*k.command)();
          return true;
        }
      }
    }
    // Also takes control keys without a table row: Ctrl-D (0x2004) passes the test above, finds no
    // match and is inserted as character 4.
    InsertCharacter(ch);
    return true;
  }
  for (const ScanKey& k : kScanTable) {
    if (k.scan == scan) {
      (this->*k.command)();
      return true;
    }
  }
  if (scan >= 0x5E && scan <= 0x67) {  // Ctrl-F1 .. Ctrl-F10: marks 1-9, 0
    // Ctrl-F1 gives 0x5E - 0x5E + 1 = 1, and Ctrl-F10 gives 10 % 10 = 0.
    SetMarkToLine((scan - 0x5E + 1) % 10);
    return true;
  }
  if (scan >= 0x68 && scan <= 0x71) {  // Alt-F1 .. Alt-F10
    GoToMark((scan - 0x68 + 1) % 10);
    return true;
  }
  return false;
}

// --- screen and messages -----------------------------------------------------------

void Editor::PrepareEditorScreen() {
  scrollColumn = 0;
  editColumn = 0;
  // A protected run never shows its program text: shutdown is requested before the menu bar and
  // rows are drawn.
  if (protectedRun) {
    z_.screenSwitch.EnterEditorScreen();
    z_.life.ShutDown(0);
  }
  if (!restartFlag) {
    z_.screenSwitch.EnterEditorScreen();
    if (z_.video.IsEgaVga() && z_.settings.tallEditorScreen) z_.screenSwitch.SetTallRequest(true);
  }
  z_.screenSwitch.SetEditorRows();
  restartFlag = false;
  DrawMenuBar();
  RedrawText();
}

std::string Editor::ErrorMessageText(int16_t error) {
  if (std::optional<std::string> text = engine::ErrorTableText(error)) return *text;
  // Widening to int keeps abs valid for -32768, and the cap keeps three digits. Without a table
  // record, -57 becomes "Error #-057" and 1234 becomes "Error #999".
  int magnitude = std::min(std::abs(int(error)), 999);
  std::string s = "Error #";
  if (error < 0) s += '-';
  s += static_cast<char>('0' + magnitude / 100);
  s += static_cast<char>('0' + magnitude / 10 % 10);
  s += static_cast<char>('0' + magnitude % 10);
  return s;
}

std::string Editor::ErrorMessageText() const { return ErrorMessageText(pendingError); }

// --- run cycle ------------------------------------------------------------------------

void Editor::RunCommand() {
  pendingError = 0;
  if (z_.store.LineCount() == 0) return;
  // Taken before TestProgram, which may move the cursor to a structure error; Alt-F7 then leads
  // back to where the run was requested.
  marks.Set(7, currentLine);
  if (TestProgram() != 0) return;
  RunFromEditor();
  ProgramEndAlert();
}

int Editor::TestProgram() {
  // The line being edited is stored first, so the structure check sees the text on the screen.
  z_.store.CommitEditLine();
  int code = z_.store.CheckStructure();
  if (code == 0) return 0;
  // The structure pass reports its failing position; the cursor goes there.
  int32_t line = screen::FindBlockLine(z_, z_.store.structureErrorPosition);
  if (line >= 0) GoToLine(line);
  // A code outside the message table still beeps and is returned, but leaves no message.
  if (code > 0 && code < int(store::kStructureMessages.size())) StatusMessage(store::kStructureMessages[size_t(code)]);
  z_.text.Beep();
  return code;
}

void Editor::TestCommand() {
  TestProgram();
  RedrawText();
}

int Editor::RunFromEditor() {
  if (!structureValid) {
    int code = z_.store.CheckStructure();
    if (code != 0) return code;
  }
  if (!editedSinceRun) z_.engine.ClearVariables();
  // A fresh run switches the screen and sizes the variable areas before clearing them; a run still
  // marked active skips all three steps.
  if (!runActive) {
    z_.screenSwitch.EnterProgramScreen();
    z_.store.ResizeVariableAreas();
    z_.engine.ClearVariables();
    runActive = true;
  }
  editedSinceRun = false;
  const store::BlockEntry& block0 = z_.store.Entry(0);
  // An empty block 0 has nothing to execute, yet the channels are still closed and the run marked
  // as over.
  if (!block0.block.IsNull() && z_.store.CodeSize(0) != 0) {
    z_.engine.RunProgram(pc::FarPtr(block0.block.seg, z_.store.EntryCodeOffset(0, 0)));
    endedByEdit = z_.engine.editRequest;
  }
  z_.engine.CloseAllChannels();
  runActive = false;
  return 0;
}

void Editor::ProgramEndAlert() {
  // The alert comes before the editor screen is restored, so it appears while the program's screen
  // is still up. A run ended by an edit request goes back without it.
  if (!endedByEdit) screen::ShowAlert(z_, 0, "Program end", 1, "Return");
  PrepareEditorScreen();
  z_.text.DrainKeyboard();
}

// Answers count from 1 in button order, as in QuitDialog, so OK is 1 and Cont is 2.
int Editor::AskStop() { return screen::ShowAlert(z_, 1, "Stop ?", 1, "OK|Cont"); }

// --- quitting and the program screen ---------------------------------------------------

void Editor::QuitDialog() {
  if (programChanged) {
    int answer = screen::ShowAlert(z_, 1, "Really quit RIR-EROVA ?|program changed", 1, "_Save+Quit|_Quit|_Cancel");
    if (answer == 1) {
      store::SaveCurrentProgram(z_);
      // Still being marked as changed after the save means the save was not completed, so the
      // editor stays open.
      if (programChanged) return;
      z_.life.ShutDown(0);
    }
    if (answer == 2) z_.life.ShutDown(0);
    if (answer == 3) return;
  }
  int answer = screen::ShowAlert(z_, 1, "Quit RIR-EROVA ?", programChanged ? 2 : 1, " _Yes |  _No  ");
  if (answer == 1) z_.life.ShutDown(0);
}

void Editor::ViewProgramScreen() {
  z_.store.CommitEditLine();
  z_.text.HideCursor();
  z_.screenSwitch.EnterProgramScreen();
  // Only waits: the key or mouse press that ends the view is dropped and not dispatched.
  z_.text.GetKeyOrMouse();
  z_.screenSwitch.EnterEditorScreen();
  z_.screenSwitch.SetEditorRows();
  DrawMenuBar();
  RedrawText();
}

}  // namespace zel::editor
