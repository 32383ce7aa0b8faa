// Editor commands whose dialogs come with later parts of the editor: the
// menus and popups, find and exchange, the line-number prompt and direct mode.
// Each does nothing yet.
#include "interp/interp.h"

namespace zel::editor {

void Editor::PullDownMenus(int) {}
void Editor::BlockPopup() {}
void Editor::QuickPopup() {}
void Editor::FindNext() {}
void Editor::FindNextAndRedraw() {
  FindNext();
  RedrawText();
}
void Editor::ExchangeNextIfFindText() {}
void Editor::FindCommand() {}
void Editor::Exchange() {}
void Editor::GoToLinePrompt() {}
void Editor::DirectMode() {}

}  // namespace zel::editor
