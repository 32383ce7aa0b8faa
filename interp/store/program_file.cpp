// Program file entries. Reading and writing the file format come with the
// program-file loader and writer; until then a load takes the name only, a save
// leaves the program marked as changed and a merge reads nothing.
#include "interp/store/program_file.h"

#include "interp/interp.h"

namespace zel::store {

void LoadCurrentProgram(Interp& z, const std::string& name) {
  z.editor.editorFileName = name;
  z.editor.programNameBuffer = name;
  z.editor.ShowNameOnStatusLine();
}

void SaveCurrentProgram(Interp& z) { z.editor.programNameBuffer = z.editor.editorFileName; }

void MergeListFile(Interp&, const std::string&) {}

}  // namespace zel::store
